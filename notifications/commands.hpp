// What the core calls of the notification services: the bodies of the notification command
// rows, the strict `reminderOccurrences` argument reader, a router that decodes every row's
// arguments, and the toast activator's start-up and exit calls.
//
// Start-up: manage one `ActivationState` before the App is built; in the start-up hook, after
// the window placement is restored and before the tray is built, call
// `start_toast_activator(app, show_main_window)` and ignore its error. Exit (every path, after
// the window placement is saved): `stop_toast_activator(app)`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/invocation.hpp"
#include "framework/json.hpp"
#include "notifications/app_host.hpp"
#include "notifications/inbox_record.hpp"
#include "notifications/notification_activation.hpp"
#include "notifications/notification_inbox.hpp"

namespace talvor::notifications {

// Toasts. Database and ActivationState are the app's managed states.
fw::CommandResult notify_summary(const fw::App& app, std::uint32_t count, std::string account,
                                 std::string id, std::vector<std::string> task_ids,
                                 std::vector<std::string> reminder_entry_ids,
                                 std::vector<ReminderOccurrence> reminder_occurrences);
fw::CommandResult notify_test(const fw::App& app, std::string account, std::string id);
fw::CommandResult notification_allowed(const fw::App& app);
fw::CommandResult notification_open_settings(const fw::App& app);

// Activation: the queued arguments, oldest first (never fails).
fw::CommandResult notification_take_activation(ActivationState& state);

// Inbox. notification_list(db, account) is declared in notification_inbox.hpp.
fw::CommandResult notification_read(const fw::App& app, core::Database& db,
                                    std::string_view account, const std::vector<std::string>& ids);
fw::CommandResult notification_delete(const fw::App& app, core::Database& db,
                                      std::string_view account,
                                      const std::vector<std::string>& ids);
fw::CommandResult notification_refresh_badge(const fw::App& app, core::Database& db,
                                             const std::optional<std::string>& account);
fw::CommandResult notification_clear(const fw::App& app, std::string_view account);

// `reminderOccurrences`: absent or null is an empty list; otherwise an array of
// {reminderEntryId, dueDate} objects with exactly those two string members, or of arrays of two
// strings. Anything else is the bridge's invalid-args answer.
fw::Arg<std::vector<ReminderOccurrence>> arg_reminder_occurrences(
    const fw::Invocation& inv, std::string_view key = "reminderOccurrences");

// Decodes and answers the ten notification commands; false (the invocation untouched) for any
// other name.
bool handle_notification_command(fw::App& app, fw::Invocation& inv);

std::expected<void, std::string> start_toast_activator(const fw::App& app,
                                                       ShowMainWindow show_main_window);
void stop_toast_activator(const fw::App& app);

}  // namespace talvor::notifications
