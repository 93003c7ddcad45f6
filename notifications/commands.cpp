// The notification command rows over the application handle, and their argument decoding.
#include "notifications/commands.hpp"

#include <memory>

#include "notifications/codes.hpp"
#include "notifications/toasts.hpp"

namespace talvor::notifications {
namespace {

// Cuts the four JSON blanks from both ends. For two spaces, "null" and a newline, first is 2 and
// the last other character is at 5, so four characters from 2 are kept. The result points into the
// caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    // Text that is empty or all blanks has no first character to keep, and substr would throw on
    // npos.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Null when the application holds no database, so callers check it or pass it on as a pointer.
store::Database* database_of(const fw::App& app) {
    return app.try_state<store::Database>();
}

fw::CommandResult without_database() {
    return std::unexpected(std::string(codes::storage_unavailable));
}

}  // namespace

// Builds a host for this one call and hands the request to show_toast. The activation state and
// the database go along as pointers that may be null; neither is checked here.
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

// The same path as the summary, with summary false and count 0. The task and reminder lists are
// not named, so they keep their defaults.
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

fw::CommandResult notification_actions_available(const fw::App& app) {
    AppNotificationHost host(app);
    return toast_actions_available(host, app.try_state<ActivationState>());
}

fw::CommandResult notification_open_settings(const fw::App& app) {
    AppNotificationHost host(app);
    return open_notification_settings(host);
}

// Takes the state by reference, so the caller has to make sure that there is one; the row of the
// same name does so.
fw::CommandResult notification_take_activation(ActivationState& state) {
    return fw::Json(take_activations(state));
}

fw::CommandResult notification_read(const fw::App& app, store::Database& db,
                                    std::string_view account, const std::vector<std::string>& ids) {
    AppNotificationHost host(app);
    // Not a recursion: the first argument is a host and not an App, which selects the overload
    // that works on a NotificationHost. The delete, refresh and clear functions below do the same.
    return notification_read(host, db, account, ids);
}

fw::CommandResult notification_delete(const fw::App& app, store::Database& db,
                                      std::string_view account,
                                      const std::vector<std::string>& ids) {
    AppNotificationHost host(app);
    return notification_delete(host, db, account, ids);
}

fw::CommandResult notification_refresh_badge(const fw::App& app, store::Database& db,
                                             const std::optional<std::string>& account) {
    AppNotificationHost host(app);
    return notification_refresh_badge(host, db, account);
}

// Finds the database itself, where read, delete and refresh are given one by reference. Its row
// therefore has no check for the store.
fw::CommandResult notification_clear(const fw::App& app, std::string_view account) {
    auto* db = database_of(app);
    if (!db)
        return without_database();
    AppNotificationHost host(app);
    return notification_clear(host, *db, account);
}

// Decodes the reminder occurrences from the raw text of the argument. A payload of bytes, a member
// that cannot be read and a list that does not parse are each an error naming the command and the
// key.
fw::Arg<std::vector<ReminderOccurrence>> arg_reminder_occurrences(const fw::Invocation& inv,
                                                                  std::string_view key) {
    if (inv.is_bytes())
        return std::unexpected(fw::bridge_text::bytes_payload(inv.command(), key));
    auto raw = inv.raw_member(key);
    if (!raw)
        return std::unexpected(fw::bridge_text::invalid_args(inv.command(), key, raw.error()));
    // The argument is optional: a missing key and an explicit null both give an empty list. The
    // raw text may carry blanks around the null, hence the trimming. An empty array is not caught
    // here and goes to the parser like any other list.
    if (!*raw || trimmed(**raw) == "null")
        return std::vector<ReminderOccurrence>{};
    // Passed to the parser to be filled in, and used only when the parser gives no list.
    std::string reason;
    auto occurrences = read_occurrence_list(**raw, &reason);
    if (!occurrences) {
        return std::unexpected(fw::bridge_text::invalid_args(inv.command(), key, reason));
    }
    // The return type differs from the type of the local, so without the move the list would be
    // copied.
    return std::move(*occurrences);
}

namespace rows {

// The rows own their decoded arguments and move them on. The notifications:: qualifier is needed
// in each row that shares its name with an outer function: it names that function and not the row
// itself.
fw::CommandResult notify_summary(fw::App& app, std::uint32_t count, std::string account,
                                 std::string id, std::vector<std::string> task_ids,
                                 std::vector<std::string> reminder_entry_ids,
                                 std::vector<ReminderOccurrence> occurrences) {
    return notifications::notify_summary(app, count, std::move(account), std::move(id),
                                         std::move(task_ids), std::move(reminder_entry_ids),
                                         std::move(occurrences));
}

fw::CommandResult notify_test(fw::App& app, std::string account, std::string id) {
    return notifications::notify_test(app, std::move(account), std::move(id));
}

fw::CommandResult notification_allowed(fw::App& app) {
    return notifications::notification_allowed(app);
}

fw::CommandResult notification_actions_available(fw::App& app) {
    return notifications::notification_actions_available(app);
}

fw::CommandResult notification_open_settings(fw::App& app) {
    return notifications::notification_open_settings(app);
}

fw::CommandResult notification_take_activation(fw::App&, ActivationState* state) {
    // Without an activation state the answer is an empty array and not an error, so the page can
    // treat it as having nothing to take.
    return state ? notifications::notification_take_activation(*state) : fw::Json::array();
}

// The store is looked for after the arguments are taken: a call with bad arguments is answered
// for them even when the store could not be opened.
fw::CommandResult notification_list(fw::App&, std::string account, store::Database* db) {
    return db ? notifications::notification_list(*db, account) : without_database();
}

fw::CommandResult notification_read(fw::App& app, std::string account, std::vector<std::string> ids,
                                    store::Database* db) {
    // The pointer is tested before it is dereferenced, since the outer function wants a reference.
    // The rows below that take a database do the same.
    return db ? notifications::notification_read(app, *db, account, ids) : without_database();
}

fw::CommandResult notification_delete(fw::App& app, std::string account,
                                      std::vector<std::string> ids, store::Database* db) {
    return db ? notifications::notification_delete(app, *db, account, ids) : without_database();
}

fw::CommandResult notification_refresh_badge(fw::App& app, std::optional<std::string> account,
                                             store::Database* db) {
    // An absent account is not an error here; it is passed on as nullopt.
    return db ? notifications::notification_refresh_badge(app, *db, account) : without_database();
}

// Takes no database, because the outer function looks for it and gives the same error when there
// is none.
fw::CommandResult notification_clear(fw::App& app, std::string account) {
    return notifications::notification_clear(app, account);
}

}  // namespace rows

std::span<const fw::CommandRow> notification_commands() {
    // Built at compile time and static, because the returned span only points at the table: a
    // plain local would be gone when the function returns.
    static constexpr auto table = fw::table_by_name_length(notification_rows);
    return table;
}

// Offers the call to the table above; the answer is that of dispatch_with, unchanged.
bool handle_notification_command(fw::App& app, fw::Invocation& inv) {
    return fw::dispatch_with(notification_commands(), app, inv);
}

std::expected<void, std::string> start_toast_activator(const fw::App& app,
                                                       ShowMainWindow show_main_window) {
    // The state has to be in the application before this is called; otherwise the start fails and
    // no host is made.
    auto* state = app.try_state<ActivationState>();
    if (!state)
        return std::unexpected(std::string(codes::notification_failed));
    // This host is shared, unlike those that the commands keep on the stack, so it can be held
    // after this function returns. The state is passed by reference and stays the application's.
    return start_toast_activator(
        std::make_shared<AppNotificationHost>(app, std::move(show_main_window)), *state);
}

void stop_toast_activator(const fw::App& app) {
    // Without a state there is nothing to stop, since the start above refuses to run without one.
    if (auto* state = app.try_state<ActivationState>())
        stop_toast_activator(*state);
}

}  // namespace talvor::notifications
