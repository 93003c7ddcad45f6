// The notification command rows over the application handle, and their argument decoding.
#include "notifications/commands.hpp"

#include <memory>

#include "notifications/codes.hpp"
#include "notifications/toasts.hpp"

namespace talvor::notifications {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

core::Database* database_of(const fw::App& app) {
    return app.try_state<core::Database>();
}

fw::CommandResult without_database() {
    return std::unexpected(std::string(codes::storage_unavailable));
}

}  // namespace

fw::CommandResult notify_summary(const fw::App& app, std::uint32_t count, std::string account,
                                 std::string id, std::vector<std::string> task_ids,
                                 std::vector<std::string> reminder_entry_ids,
                                 std::vector<ReminderOccurrence> reminder_occurrences) {
    AppNotificationHost host(app);
    ToastRequest request{.summary = true,
                         .count = count,
                         .account = std::move(account),
                         .id = std::move(id),
                         .task_ids = std::move(task_ids),
                         .reminder_entry_ids = std::move(reminder_entry_ids),
                         .reminder_occurrences = std::move(reminder_occurrences)};
    return show_toast(host, app.try_state<ActivationState>(), database_of(app), request);
}

fw::CommandResult notify_test(const fw::App& app, std::string account, std::string id) {
    AppNotificationHost host(app);
    ToastRequest request{
        .summary = false, .count = 0, .account = std::move(account), .id = std::move(id)};
    return show_toast(host, app.try_state<ActivationState>(), database_of(app), request);
}

fw::CommandResult notification_allowed(const fw::App& app) {
    AppNotificationHost host(app);
    return notifications_allowed(host, app.try_state<ActivationState>());
}

fw::CommandResult notification_open_settings(const fw::App& app) {
    AppNotificationHost host(app);
    return open_notification_settings(host);
}

fw::CommandResult notification_take_activation(ActivationState& state) {
    return fw::Json(take_activations(state));
}

fw::CommandResult notification_read(const fw::App& app, core::Database& db,
                                    std::string_view account, const std::vector<std::string>& ids) {
    AppNotificationHost host(app);
    return notification_read(host, db, account, ids);
}

fw::CommandResult notification_delete(const fw::App& app, core::Database& db,
                                      std::string_view account,
                                      const std::vector<std::string>& ids) {
    AppNotificationHost host(app);
    return notification_delete(host, db, account, ids);
}

fw::CommandResult notification_refresh_badge(const fw::App& app, core::Database& db,
                                             const std::optional<std::string>& account) {
    AppNotificationHost host(app);
    return notification_refresh_badge(host, db, account);
}

fw::CommandResult notification_clear(const fw::App& app, std::string_view account) {
    auto* db = database_of(app);
    if (!db)
        return without_database();
    AppNotificationHost host(app);
    return notification_clear(host, *db, account);
}

fw::Arg<std::vector<ReminderOccurrence>> arg_reminder_occurrences(const fw::Invocation& inv,
                                                                  std::string_view key) {
    if (inv.is_bytes())
        return std::unexpected(fw::bridge_text::bytes_payload(inv.command(), key));
    auto raw = inv.raw_member(key);
    if (!raw)
        return std::unexpected(fw::bridge_text::invalid_args(inv.command(), key, raw.error()));
    if (!*raw || trimmed(**raw) == "null")
        return std::vector<ReminderOccurrence>{};
    std::string reason;
    auto occurrences = read_occurrence_list(**raw, &reason);
    if (!occurrences) {
        return std::unexpected(fw::bridge_text::invalid_args(inv.command(), key, reason));
    }
    return std::move(*occurrences);
}

bool handle_notification_command(fw::App& app, fw::Invocation& inv) {
    const std::string& name = inv.command();
    if (name == "notify_summary") {
        auto count = fw::arg_u32(inv, "count");
        if (!fw::taken(inv, count))
            return true;
        auto account = fw::arg_text(inv, "account");
        if (!fw::taken(inv, account))
            return true;
        auto id = fw::arg_text(inv, "id");
        if (!fw::taken(inv, id))
            return true;
        auto task_ids = fw::arg_texts(inv, "taskIds");
        if (!fw::taken(inv, task_ids))
            return true;
        auto reminder_entry_ids = fw::arg_texts_or_null(inv, "reminderEntryIds");
        if (!fw::taken(inv, reminder_entry_ids))
            return true;
        auto occurrences = arg_reminder_occurrences(inv);
        if (!fw::taken(inv, occurrences))
            return true;
        inv.respond(notify_summary(app, *count, std::move(*account), std::move(*id),
                                   std::move(*task_ids), std::move(*reminder_entry_ids),
                                   std::move(*occurrences)));
        return true;
    }
    if (name == "notify_test") {
        auto account = fw::arg_text(inv, "account");
        if (!fw::taken(inv, account))
            return true;
        auto id = fw::arg_text(inv, "id");
        if (!fw::taken(inv, id))
            return true;
        inv.respond(notify_test(app, std::move(*account), std::move(*id)));
        return true;
    }
    if (name == "notification_allowed") {
        inv.respond(notification_allowed(app));
        return true;
    }
    if (name == "notification_open_settings") {
        inv.respond(notification_open_settings(app));
        return true;
    }
    if (name == "notification_take_activation") {
        auto* state = app.try_state<ActivationState>();
        inv.respond(state ? notification_take_activation(*state) : fw::Json::array());
        return true;
    }
    if (name == "notification_list" || name == "notification_read" ||
        name == "notification_delete" || name == "notification_refresh_badge") {
        if (name == "notification_refresh_badge") {
            auto account = fw::arg_text_or_null(inv, "account");
            if (!fw::taken(inv, account))
                return true;
            auto* db = database_of(app);
            inv.respond(db ? notification_refresh_badge(app, *db, *account) : without_database());
            return true;
        }
        auto account = fw::arg_text(inv, "account");
        if (!fw::taken(inv, account))
            return true;
        if (name == "notification_list") {
            auto* db = database_of(app);
            inv.respond(db ? notification_list(*db, *account) : without_database());
            return true;
        }
        auto ids = fw::arg_texts(inv, "ids");
        if (!fw::taken(inv, ids))
            return true;
        auto* db = database_of(app);
        if (!db) {
            inv.respond(without_database());
        } else if (name == "notification_read") {
            inv.respond(notification_read(app, *db, *account, *ids));
        } else {
            inv.respond(notification_delete(app, *db, *account, *ids));
        }
        return true;
    }
    if (name == "notification_clear") {
        auto account = fw::arg_text(inv, "account");
        if (!fw::taken(inv, account))
            return true;
        inv.respond(notification_clear(app, *account));
        return true;
    }
    return false;
}

std::expected<void, std::string> start_toast_activator(const fw::App& app,
                                                       ShowMainWindow show_main_window) {
    auto* state = app.try_state<ActivationState>();
    if (!state)
        return std::unexpected(std::string(codes::notification_failed));
    return start_toast_activator(
        std::make_shared<AppNotificationHost>(app, std::move(show_main_window)), *state);
}

void stop_toast_activator(const fw::App& app) {
    if (auto* state = app.try_state<ActivationState>())
        stop_toast_activator(*state);
}

}  // namespace talvor::notifications
