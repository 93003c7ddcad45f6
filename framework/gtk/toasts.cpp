// libnotify toasts.
#include "framework/gtk/toasts.hpp"

#include <libnotify/notify.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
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

bool server_has(const char* capability) {
    GList* caps = notify_get_server_caps();
    bool found = false;
    for (GList* cap = caps; cap; cap = cap->next) {
        if (std::strcmp(static_cast<const char*>(cap->data), capability) == 0)
            found = true;
    }
    g_list_free_full(caps, g_free);
    return found;
}

// A server that reads markup in bodies would take "<", ">" and "&" as tags and entities, so the
// body is shown as the text it is only once they are escaped.
std::string markup_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

Toasts::Toasts(std::string app_name, std::string desktop_entry, Activated on_activated)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      on_activated_(std::move(on_activated)) {}

Toasts::~Toasts() {
    for (NotifyNotification* notification : open_) {
        g_signal_handlers_disconnect_by_data(notification, this);
        g_object_unref(notification);
    }
    open_.clear();
    if (notify_is_initted())
        notify_uninit();
}

void Toasts::on_closed(NotifyNotification* notification, gpointer self) {
    static_cast<Toasts*>(self)->forget(notification);
}

// Drops our reference once; a second report for the same notification finds nothing.
void Toasts::forget(NotifyNotification* notification) {
    auto found = std::find(open_.begin(), open_.end(), notification);
    if (found == open_.end())
        return;
    open_.erase(found);
    g_signal_handlers_disconnect_by_data(notification, this);
    g_object_unref(notification);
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
    const std::string body = server_has("body-markup") ? markup_escaped(toast.body) : toast.body;
    NotifyNotification* notification =
        notify_notification_new(toast.title.c_str(), body.c_str(), nullptr);
    notify_notification_set_app_name(notification, app_name_.c_str());
    notify_notification_set_hint_string(notification, "desktop-entry", desktop_entry_.c_str());
    if (!toast.argument.empty() && server_has("actions")) {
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
    g_signal_connect(notification, "closed", G_CALLBACK(on_closed), this);
    open_.push_back(notification);
    return {};
}

PortResult<> Toasts::withdraw() {
    if (open_.empty())
        return {};
    if (!ensure_initialised())
        return std::unexpected("notifications are not available");
    // Closing may report "closed" at once, which edits the list.
    const std::vector<NotifyNotification*> shown = open_;
    std::vector<NotifyNotification*> unknown;
    for (NotifyNotification* notification : shown) {
        GError* raw = nullptr;
        if (!notify_notification_close(notification, &raw)) {
            GErrorPtr error(raw);
            unknown.push_back(notification);
        }
    }
    if (!unknown.empty()) {
        // The server refuses to close what it has already forgotten; that is only a failure
        // when the server itself is gone.
        char* name = nullptr;
        const bool reachable = notify_get_server_info(&name, nullptr, nullptr, nullptr);
        g_free(name);
        if (!reachable)
            return std::unexpected("the notification server cannot be reached");
        for (NotifyNotification* notification : unknown)
            forget(notification);
    }
    return {};
}

}  // namespace talvor::fw::gtk
