// Desktop notifications through libnotify: a toast with a default action (a click on the
// notification) and one button, both handing the toast's activation argument back on the
// event-loop thread; and withdrawing the ones still shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _NotifyNotification NotifyNotification;

#include <glib.h>

#include "framework/port.hpp"

namespace talvor::fw::gtk {

class Toasts {
  public:
    using Activated = std::function<void(const std::string& argument)>;

    // `desktop_entry` names the program's desktop entry (without ".desktop") for servers that
    // show the program's name and icon from it.
    Toasts(std::string app_name, std::string desktop_entry, Activated on_activated);
    ~Toasts();
    Toasts(const Toasts&) = delete;
    Toasts& operator=(const Toasts&) = delete;

    // False when no notification server answers on the session bus.
    PortResult<bool> allowed();
    PortResult<> show(const Toast& toast);
    // Closes every notification shown through this object that the server has not reported
    // closed. One the server no longer knows counts as withdrawn; it fails only when the
    // server cannot be reached.
    PortResult<> withdraw();

  private:
    bool ensure_initialised();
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
