// Desktop notifications through libnotify: a toast with a default action (a click on the
// notification) and one button, both handing the toast's activation argument (and the
// desktop's activation token) back on the event-loop thread; withdrawing the ones still shown,
// by this run or an earlier one; and the desktop's own switch for the program's notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _NotifyNotification NotifyNotification;

#include <gio/gio.h>
#include <glib.h>

#include "framework/port.hpp"

namespace talvor::fw::gtk {

// GNOME's per-application notification settings for `app_id` (its dots written as dashes), from
// the given schemas (the system's when null): true when they turn the program's notifications
// off. Banners switched off only keep them from popping up, so that does not block. A desktop
// without that schema blocks nothing.
bool desktop_blocks_notifications(std::string_view app_id, GSettingsSchemaSource* source = nullptr);

// A shown notification's handle: the session bus's id, the notification server's connection on
// it and the server's notification id. A server that restarted (a new connection) or another
// session never sees an id meant for an earlier one.
struct ToastHandle {
    std::string bus_id;
    std::string server;
    std::uint32_t id = 0;
    friend bool operator==(const ToastHandle&, const ToastHandle&) = default;
};
std::string encode_toast_handle(const ToastHandle& handle);
std::optional<ToastHandle> decode_toast_handle(std::string_view text);

class Toasts {
  public:
    using Activated =
        std::function<void(const std::string& argument, std::optional<std::string> token)>;

    // `desktop_entry` names the program's desktop entry (without ".desktop") for servers that
    // show the program's name and icon from it.
    Toasts(std::string app_name, std::string desktop_entry, Activated on_activated);
    ~Toasts();
    Toasts(const Toasts&) = delete;
    Toasts& operator=(const Toasts&) = delete;

    // False when no notification server answers on the session bus, or the desktop's settings
    // turn the program's notifications off.
    PortResult<bool> allowed();
    // Whether the server takes actions, without which a click cannot reach the program.
    PortResult<bool> actions_available();
    // Answers the notification's handle (encode_toast_handle).
    PortResult<std::string> show(const Toast& toast);
    // Closes every notification shown through this object that the server has not reported
    // closed, and those of the handles that the running server showed. One the server no longer
    // knows counts as withdrawn; it fails only when the server cannot be reached.
    PortResult<> withdraw(const std::vector<std::string>& handles);

  private:
    bool ensure_initialised();
    // The session bus's id and the notification server's connection; nullopt without a server.
    std::optional<ToastHandle> server_identity();
    static void on_closed(NotifyNotification* notification, gpointer self);
    void forget(NotifyNotification* notification);

    // Each holds one reference, released when the server reports it closed (or on withdraw
    // when the server no longer knows it); its action signals need it alive until then.
    std::vector<NotifyNotification*> open_;

    std::string app_name_;
    std::string desktop_entry_;
    Activated on_activated_;
};

}  // namespace talvor::fw::gtk
