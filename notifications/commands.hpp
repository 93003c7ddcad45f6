// What the core calls of the notification services: the bodies of the notification command
// rows, the strict `reminderOccurrences` argument reader, the rows themselves (their arguments
// named once, taken by the framework), and the toast activator's start-up and exit calls.
//
// Start-up: manage one `ActivationState` before the App is built; in the start-up hook, after
// the window placement is restored and before the tray is built, call
// `start_toast_activator(app, show_main_window)` and ignore its error. Exit (every path, after
// the window placement is saved): `stop_toast_activator(app)`.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/command_table.hpp"
#include "framework/invocation.hpp"
#include "framework/json.hpp"
#include "notifications/app_host.hpp"
#include "notifications/codes.hpp"
#include "notifications/inbox_record.hpp"
#include "notifications/notification_activation.hpp"
#include "notifications/notification_inbox.hpp"
#include "store/local_store.hpp"

namespace talvor::notifications {

// Toasts. Database and ActivationState are the app's managed states.
fw::CommandResult notify_summary(const fw::App& app, std::uint32_t count, std::string account,
                                 std::string id, std::vector<std::string> task_ids,
                                 std::vector<std::string> reminder_entry_ids,
                                 std::vector<ReminderOccurrence> reminder_occurrences);
fw::CommandResult notify_test(const fw::App& app, std::string account, std::string id);
fw::CommandResult notification_allowed(const fw::App& app);
// Whether a click on a toast brings the program back (the notification server takes actions).
fw::CommandResult notification_actions_available(const fw::App& app);
fw::CommandResult notification_open_settings(const fw::App& app);

// Activation: the queued arguments, oldest first (never fails).
fw::CommandResult notification_take_activation(ActivationState& state);

// Inbox. notification_list(db, account) is declared in notification_inbox.hpp.
fw::CommandResult notification_read(const fw::App& app, store::Database& db,
                                    std::string_view account, const std::vector<std::string>& ids);
fw::CommandResult notification_delete(const fw::App& app, store::Database& db,
                                      std::string_view account,
                                      const std::vector<std::string>& ids);
fw::CommandResult notification_refresh_badge(const fw::App& app, store::Database& db,
                                             const std::optional<std::string>& account);
fw::CommandResult notification_clear(const fw::App& app, std::string_view account);

// `reminderOccurrences`: absent or null is an empty list; otherwise an array of
// {reminderEntryId, dueDate} objects with exactly those two string members, or of arrays of two
// strings. Anything else is the bridge's invalid-args answer.
fw::Arg<std::vector<ReminderOccurrence>> arg_reminder_occurrences(
    const fw::Invocation& inv, std::string_view key = "reminderOccurrences");

// The bodies of the notification rows, over what each row takes.
namespace rows {
fw::CommandResult notify_summary(fw::App& app, std::uint32_t count, std::string account,
                                 std::string id, std::vector<std::string> task_ids,
                                 std::vector<std::string> reminder_entry_ids,
                                 std::vector<ReminderOccurrence> occurrences);
fw::CommandResult notify_test(fw::App& app, std::string account, std::string id);
fw::CommandResult notification_allowed(fw::App& app);
fw::CommandResult notification_actions_available(fw::App& app);
fw::CommandResult notification_open_settings(fw::App& app);
fw::CommandResult notification_take_activation(fw::App& app, ActivationState* state);
fw::CommandResult notification_list(fw::App& app, std::string account, store::Database* db);
fw::CommandResult notification_read(fw::App& app, std::string account, std::vector<std::string> ids,
                                    store::Database* db);
fw::CommandResult notification_delete(fw::App& app, std::string account,
                                      std::vector<std::string> ids, store::Database* db);
fw::CommandResult notification_refresh_badge(fw::App& app, std::optional<std::string> account,
                                             store::Database* db);
fw::CommandResult notification_clear(fw::App& app, std::string account);
}  // namespace rows

// The eleven notification command rows, in the order written; the core's command table joins them
// with its own.
inline constexpr std::string_view notification_failed_code{codes::notification_failed};
inline constexpr std::array notification_rows{
    fw::CommandRow{"notify_summary", fw::Runs::sync,
                   fw::taking<rows::notify_summary, fw::arg::u32<"count">, fw::arg::text<"account">,
                              fw::arg::text<"id">, fw::arg::texts<"taskIds">,
                              fw::arg::texts_or_null<"reminderEntryIds">,
                              fw::arg::from<arg_reminder_occurrences, "reminderOccurrences">>,
                   notification_failed_code},
    fw::CommandRow{"notify_test", fw::Runs::sync,
                   fw::taking<rows::notify_test, fw::arg::text<"account">, fw::arg::text<"id">>,
                   notification_failed_code},
    fw::CommandRow{"notification_allowed", fw::Runs::sync, fw::taking<rows::notification_allowed>,
                   notification_failed_code},
    fw::CommandRow{"notification_actions_available", fw::Runs::sync,
                   fw::taking<rows::notification_actions_available>, notification_failed_code},
    fw::CommandRow{"notification_open_settings", fw::Runs::sync,
                   fw::taking<rows::notification_open_settings>, notification_failed_code},
    fw::CommandRow{
        "notification_take_activation", fw::Runs::sync,
        fw::taking<rows::notification_take_activation, fw::arg::state_if_managed<ActivationState>>,
        notification_failed_code},
    fw::CommandRow{"notification_list", fw::Runs::sync,
                   fw::taking<rows::notification_list, fw::arg::text<"account">,
                              fw::arg::state_if_managed<store::Database>>,
                   notification_failed_code},
    fw::CommandRow{"notification_read", fw::Runs::sync,
                   fw::taking<rows::notification_read, fw::arg::text<"account">,
                              fw::arg::texts<"ids">, fw::arg::state_if_managed<store::Database>>,
                   notification_failed_code},
    fw::CommandRow{"notification_delete", fw::Runs::sync,
                   fw::taking<rows::notification_delete, fw::arg::text<"account">,
                              fw::arg::texts<"ids">, fw::arg::state_if_managed<store::Database>>,
                   notification_failed_code},
    fw::CommandRow{"notification_refresh_badge", fw::Runs::sync,
                   fw::taking<rows::notification_refresh_badge, fw::arg::text_or_null<"account">,
                              fw::arg::state_if_managed<store::Database>>,
                   notification_failed_code},
    fw::CommandRow{"notification_clear", fw::Runs::sync,
                   fw::taking<rows::notification_clear, fw::arg::text<"account">>,
                   notification_failed_code},
};

// The notification rows as a table of their own, ordered for dispatch_with.
std::span<const fw::CommandRow> notification_commands();

// Answers the ten notification commands through their table; false (the invocation untouched)
// for any other name.
bool handle_notification_command(fw::App& app, fw::Invocation& inv);

std::expected<void, std::string> start_toast_activator(const fw::App& app,
                                                       ShowMainWindow show_main_window);
void stop_toast_activator(const fw::App& app);

}  // namespace talvor::notifications
