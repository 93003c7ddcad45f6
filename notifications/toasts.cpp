// The toast path and the toast commands' bodies.
#include "notifications/toasts.hpp"

#include "notifications/codes.hpp"
#include "notifications/identifier.hpp"
#include "notifications/notification_badge.hpp"
#include "notifications/shown_toasts.hpp"

namespace talvor::notifications {
namespace {

// Turns a request into a desktop notification backed by an inbox entry, and answers the related
// questions about the host. In show_toast the request is worded and checked first, then the
// activator, the host's setting and the store are consulted, and only then is an entry written and
// the toast handed over. A refusal before the entry is added leaves nothing behind; after that the
// id is taken, even if the toast fails. The activator check is shared with the two query commands,
// and host errors are replaced by this module's own codes.
std::unexpected<std::string> fail(const char* code) {
    return std::unexpected(std::string(code));
}

}  // namespace

// Touches neither host nor store, so a request can be refused before either is involved.
std::expected<fw::Toast, std::string> build_toast(
    bool summary, std::uint32_t count, const std::vector<std::string>& reminder_entry_ids,
    std::string_view id) {
    if (!is_identifier_text(id))
        return fail(codes::validation_failed);
    fw::Toast toast;
    if (!summary) {
        toast.title = "Talvor notification test";
        toast.body = "This is a test notification. Open Talvor to return to the app.";
        toast.button = "Open Talvor";
    } else {
        // The count is checked for summaries only, since the test toast never prints it.
        if (count == 0 || count > new_entry_count_limit)
            return fail(codes::validation_failed);
        const std::string number = std::to_string(count);
        // Ids only decide between reminders and tasks; singular or plural follows the count. Count
        // 1 with two ids still reads "You have a reminder due", and a request with both reminders
        // and tasks is worded as reminders.
        if (!reminder_entry_ids.empty() && count == 1) {
            toast.title = "Talvor reminder";
            toast.body = "You have a reminder due. Open Talvor to view the reminder.";
            toast.button = "Open reminder";
        } else if (!reminder_entry_ids.empty()) {
            toast.title = "Talvor reminders";
            toast.body = number + " reminders due. Open Talvor to view your reminders.";
            toast.button = "View reminders";
        } else {
            toast.title = "Talvor tasks";
            toast.body = number + (count == 1 ? " task" : " tasks") +
                         " to review. Open Talvor to view your tasks.";
            toast.button = "View tasks";
        }
    }
    // The id has passed the check above, so only identifier text follows the prefix, in the letter
    // case it was given.
    toast.argument = "notification:" + std::string(id);
    return toast;
}

// Creates nothing despite its name: it only checks that activation state exists and is registered.
std::expected<void, std::string> create_toast_notifier(const ActivationState* activation) {
    if (!activation || !activation->registered().load())
        return fail(codes::notification_failed);
    return {};
}

fw::CommandResult show_toast(NotificationHost& host, const ActivationState* activation,
                             store::Database* db, const ToastRequest& request, const Clock& clock) {
    auto toast =
        build_toast(request.summary, request.count, request.reminder_entry_ids, request.id);
    if (!toast)
        return std::unexpected(toast.error());
    if (auto notifier = create_toast_notifier(activation); !notifier) {
        return std::unexpected(notifier.error());
    }
    // Two different outcomes: the setting could not be read, or it was read and toasts are off.
    auto allowed = host.notifications_allowed();
    if (!allowed)
        return fail(codes::notification_failed);
    if (!*allowed)
        return fail(codes::notifications_blocked);

    // Checked only now, so a blocked host is reported as such even when there is no store.
    if (!db)
        return fail(codes::storage_unavailable);
    // Held until the function returns, so no other holder of the lock can change the inbox between
    // adding the entry and settling its status.
    auto lock = db->lock_or(codes::storage_unavailable);
    if (!lock)
        return std::unexpected(lock.error());
    const auto& connection = **lock;

    // A test toast is stored with count 1 whatever the request says.
    NewEntry entry{.id = request.id,
                   .task_ids = request.task_ids,
                   .reminder_entry_ids = request.reminder_entry_ids,
                   .reminder_occurrences = request.reminder_occurrences,
                   .count = request.summary ? request.count : 1,
                   .test = !request.summary};
    // An id already in use, a foreign account or an occurrence of an unlisted reminder is refused
    // here, before anything appears on screen.
    if (auto added = add_inbox_entry(connection, request.account, entry, clock); !added) {
        return std::unexpected(added.error());
    }
    // No early return on failure: the entry already exists and must still be marked as failed.
    const auto handle = host.show_toast(*toast);
    const bool shown = handle.has_value();
    (void)set_entry_status(connection, request.account, request.id, shown);
    // Kept so that clearing the inbox in a later run can still take this toast away.
    if (shown)
        (void)remember_shown_toast(connection, request.account, *handle);
    // Counted after the status is stored, because a failed entry is not counted as unread. If the
    // count cannot be read, the badge is left alone.
    if (auto unread = count_unread(connection, request.account)) {
        (void)refresh_badge(host, *unread);
    }
    if (!shown)
        return fail(codes::notification_failed);
    return fw::Json(nullptr);
}

// False is a normal answer, not an error; errors mean that the question could not be settled.
fw::CommandResult notifications_allowed(NotificationHost& host, const ActivationState* activation) {
    if (auto notifier = create_toast_notifier(activation); !notifier) {
        return std::unexpected(notifier.error());
    }
    auto allowed = host.notifications_allowed();
    if (!allowed)
        return fail(codes::notification_failed);
    return fw::Json(*allowed);
}

fw::CommandResult toast_actions_available(NotificationHost& host,
                                          const ActivationState* activation) {
    if (auto notifier = create_toast_notifier(activation); !notifier) {
        return std::unexpected(notifier.error());
    }
    auto available = host.toast_actions_available();
    if (!available)
        return fail(codes::notification_failed);
    return fw::Json(*available);
}

fw::CommandResult open_notification_settings(NotificationHost& host) {
    if (!host.open_notification_settings())
        return fail(codes::notification_settings_unavailable);
    return fw::Json(nullptr);
}

}  // namespace talvor::notifications
