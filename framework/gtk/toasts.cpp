// libnotify toasts.
#include "framework/gtk/toasts.hpp"

#include <libnotify/notify.h>

#include <cstring>
#include <utility>

#include "framework/gtk/glib_util.hpp"

namespace talvor::fw::gtk {

namespace {

struct ActionData {
    Toasts::Activated* on_activated;
    std::string argument;
};

void on_action(NotifyNotification*, char*, gpointer data) {
    auto* action = static_cast<ActionData*>(data);
    (*action->on_activated)(action->argument);
}

void free_action(gpointer data) {
    delete static_cast<ActionData*>(data);
}

// The notification must outlive its call to show, or its action signals are lost; it is
// released when the server reports it closed.
void on_closed(NotifyNotification* notification, gpointer) {
    g_object_unref(notification);
}

bool server_has_actions() {
    GList* caps = notify_get_server_caps();
    bool found = false;
    for (GList* cap = caps; cap; cap = cap->next) {
        if (std::strcmp(static_cast<const char*>(cap->data), "actions") == 0)
            found = true;
    }
    g_list_free_full(caps, g_free);
    return found;
}

}  // namespace

Toasts::Toasts(std::string app_name, std::string desktop_entry, Activated on_activated)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      on_activated_(std::move(on_activated)) {}

Toasts::~Toasts() {
    if (notify_is_initted())
        notify_uninit();
}

bool Toasts::ensure_initialised() {
    return notify_is_initted() || notify_init(app_name_.c_str());
}

PortResult<bool> Toasts::allowed() {
    if (!ensure_initialised())
        return false;
    char* name = nullptr;
    const bool reachable = notify_get_server_info(&name, nullptr, nullptr, nullptr);
    g_free(name);
    return reachable;
}

PortResult<> Toasts::show(const Toast& toast) {
    if (!ensure_initialised())
        return std::unexpected("notifications are not available");
    NotifyNotification* notification =
        notify_notification_new(toast.title.c_str(), toast.body.c_str(), nullptr);
    notify_notification_set_app_name(notification, app_name_.c_str());
    notify_notification_set_hint_string(notification, "desktop-entry", desktop_entry_.c_str());
    if (!toast.argument.empty() && server_has_actions()) {
        notify_notification_add_action(notification, "default", toast.button.c_str(), on_action,
                                       new ActionData{&on_activated_, toast.argument}, free_action);
        if (!toast.button.empty()) {
            notify_notification_add_action(notification, "open", toast.button.c_str(), on_action,
                                           new ActionData{&on_activated_, toast.argument},
                                           free_action);
        }
    }
    GError* raw = nullptr;
    if (!notify_notification_show(notification, &raw)) {
        GErrorPtr error(raw);
        g_object_unref(notification);
        return std::unexpected(std::string("the notification was not shown: ") +
                               (error ? error->message : "unknown error"));
    }
    g_signal_connect(notification, "closed", G_CALLBACK(on_closed), nullptr);
    return {};
}

}  // namespace talvor::fw::gtk
