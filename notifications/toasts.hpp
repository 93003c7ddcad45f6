// Desktop notifications for due reminders, tasks to review and the test toast: their texts, the
// toast path that records each one in the inbox, and the allowed and settings commands.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.hpp"
#include "framework/port.hpp"
#include "notifications/host.hpp"
#include "notifications/inbox_record.hpp"
#include "notifications/notification_activation.hpp"
#include "notifications/notification_inbox.hpp"
#include "store/local_store.hpp"

namespace talvor::notifications {

// What the interface asks to be shown; the test toast has `summary` false, `count` 0 and no ids.
struct ToastRequest {
    bool summary = false;
    std::uint32_t count = 0;
    std::string account;
    std::string id;
    std::vector<std::string> task_ids;
    std::vector<std::string> reminder_entry_ids;
    std::vector<ReminderOccurrence> reminder_occurrences;
};

// Title, body and button from the fixed texts, the count and the validated id; the argument is
// "notification:{id}". "VALIDATION_FAILED" for a bad id or count.
std::expected<fw::Toast, std::string> build_toast(
    bool summary, std::uint32_t count, const std::vector<std::string>& reminder_entry_ids,
    std::string_view id);

// Records the entry "uncertain", shows the toast, marks the entry "submitted" or "failed" and
// redraws the badge. The answer depends only on whether the toast was shown.
fw::CommandResult show_toast(NotificationHost& host, const ActivationState* activation,
                             store::Database* db, const ToastRequest& request,
                             const Clock& clock = system_clock_ms);

// Toasts need the activator: without it a click could not bring the window back.
std::expected<void, std::string> create_toast_notifier(const ActivationState* activation);

fw::CommandResult notifications_allowed(NotificationHost& host, const ActivationState* activation);
// Whether a click on a toast reaches the program: some notification servers take no actions.
fw::CommandResult toast_actions_available(NotificationHost& host,
                                          const ActivationState* activation);
fw::CommandResult open_notification_settings(NotificationHost& host);

}  // namespace talvor::notifications
