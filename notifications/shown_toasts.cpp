// The shown-toast handles of an account in the control table.
#include "notifications/shown_toasts.hpp"

#include "framework/json.hpp"
#include "notifications/codes.hpp"
#include "store/local_store.hpp"

namespace talvor::notifications {

std::string shown_toasts_key(std::string_view account) {
    return std::string(shown_toasts_key_prefix) + std::string(account);
}

std::vector<std::string> load_shown_toasts(const store::sql::Connection& connection,
                                           std::string_view account) {
    auto body = store::sql::read_text(connection, "SELECT body FROM control WHERE key=?",
                                      shown_toasts_key(account));
    std::vector<std::string> handles;
    if (!body || !*body)
        return handles;
    const auto json = fw::Json::parse(**body, nullptr, false);
    if (!json.is_array())
        return handles;
    for (const auto& item : json) {
        if (item.is_string())
            handles.push_back(item.get<std::string>());
    }
    return handles;
}

std::expected<void, std::string> remember_shown_toast(const store::sql::Connection& connection,
                                                      std::string_view account,
                                                      const std::string& handle) {
    if (handle.empty())
        return {};
    auto handles = load_shown_toasts(connection, account);
    handles.push_back(handle);
    if (handles.size() > shown_toasts_kept)
        handles.erase(handles.begin(), handles.end() - shown_toasts_kept);
    const std::string text =
        fw::Json(handles).dump(-1, ' ', false, fw::Json::error_handler_t::replace);
    if (!store::upsert_control(connection, shown_toasts_key(account), text))
        return std::unexpected(std::string(codes::storage_unavailable));
    return {};
}

std::expected<void, std::string> forget_shown_toasts(const store::sql::Connection& connection,
                                                     std::string_view account) {
    auto statement = store::sql::Statement::prepare(connection, "DELETE FROM control WHERE key=?");
    if (!statement || !statement->bind_text(1, shown_toasts_key(account)) ||
        !store::sql::execute_once(*statement)) {
        return std::unexpected(std::string(codes::storage_unavailable));
    }
    return {};
}

}  // namespace talvor::notifications
