// Desktop notifications through libnotify: a toast with a default action (a click on the
// notification) and one button, both handing the toast's activation argument back on the
// event-loop thread.
#pragma once

#include <functional>
#include <string>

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

  private:
    bool ensure_initialised();

    std::string app_name_;
    std::string desktop_entry_;
    Activated on_activated_;
};

}  // namespace talvor::fw::gtk
