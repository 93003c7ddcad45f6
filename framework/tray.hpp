// TrayIcon: a handle to one tray icon by id, and the spec App::create_tray builds one from.
// Like Window, calls from other threads are carried to the event-loop thread and wait.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/events.hpp"
#include "framework/image.hpp"
#include "framework/port.hpp"

namespace talvor::fw {

namespace detail {
struct AppCore;
}
class App;

struct TrayIconSpec {
    std::string id;
    RgbaImage icon;
    std::string tooltip;
    std::string label;  // text beside the icon where the panel shows one; usually empty
    std::vector<MenuItem> menu;
    // A click on a menu item, on the event-loop thread.
    std::function<void(App&, const TrayMenuEvent&)> on_menu;
};

class TrayIcon {
  public:
    const std::string& id() const { return id_; }

    std::expected<void, std::string> set_icon(RgbaImage icon) const;
    std::expected<void, std::string> set_tooltip(std::string tooltip) const;
    std::expected<void, std::string> set_label(std::string label) const;
    std::expected<void, std::string> set_menu(std::vector<MenuItem> menu) const;

  private:
    friend struct detail::AppCore;
    friend class App;
    TrayIcon(std::weak_ptr<detail::AppCore> core, std::string id)
        : core_(std::move(core)), id_(std::move(id)) {}

    std::weak_ptr<detail::AppCore> core_;
    std::string id_;
};

}  // namespace talvor::fw
