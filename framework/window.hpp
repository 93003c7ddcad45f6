// Window: a handle to one window by label. The event-loop thread owns the native window; a call
// from any other thread is carried there and waits for its answer, so never call one while
// holding a lock the event-loop thread may be waiting for. Every call fails with a short text
// (never throws) when the window is gone or the event loop has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/events.hpp"
#include "framework/image.hpp"
#include "framework/json.hpp"
#include "framework/port.hpp"

namespace talvor::fw {

namespace detail {
struct AppCore;
}
class App;

template <class T = void>
using WindowResult = std::expected<T, std::string>;

class Window {
  public:
    const std::string& label() const { return label_; }
    App app() const;

    // Once the program has begun to end, nothing brings a window back: show, unminimize and
    // set_focus then fail with "the application is ending".
    WindowResult<> show() const;
    WindowResult<> hide() const;
    WindowResult<> minimize() const;
    WindowResult<> unminimize() const;
    WindowResult<> maximize() const;
    WindowResult<> unmaximize() const;
    // Maximizes or restores; answers whether the window is maximized afterwards.
    WindowResult<bool> toggle_maximize() const;
    WindowResult<> set_focus() const;
    // Centres the window on its current monitor.
    WindowResult<> center() const;
    WindowResult<> start_dragging() const;
    // Sets the outer size in physical pixels.
    WindowResult<> set_size(PhysicalSize outer) const;
    // Asks to close: raises WindowEvent::close_requested; the window is destroyed unless the
    // window-event handler prevents it.
    WindowResult<> close() const;
    // Destroys the window without asking.
    WindowResult<> destroy() const;

    WindowResult<bool> is_visible() const;
    WindowResult<bool> is_minimized() const;
    WindowResult<bool> is_maximized() const;
    WindowResult<bool> is_focused() const;
    // Foreground window with the keyboard focus.
    WindowResult<bool> is_active() const;
    // Physical pixels.
    WindowResult<PhysicalSize> inner_size() const;
    WindowResult<double> scale_factor() const;
    // nullopt when the window system knows no monitor for the window.
    WindowResult<std::optional<Monitor>> current_monitor() const;
    // Outer size minus inner size, physical pixels.
    WindowResult<FrameSize> outer_frame() const;

    // The taskbar badge; nullopt removes it. The image must be valid.
    WindowResult<> set_overlay_icon(std::optional<RgbaImage> icon) const;
    // The count on the program's launcher entry (the number behind the badge); nullopt hides
    // it. Succeeds doing nothing where the desktop shows no such count.
    WindowResult<> set_badge_count(std::optional<std::uint64_t> count) const;
    WindowResult<> evaluate_script(std::string script) const;
    // Delivers an event to this window's page only.
    WindowResult<> emit(std::string_view event, const Json& payload) const;
    // Sends the key records to the window's focused web view; answers how many were accepted.
    WindowResult<std::size_t> send_keys(std::vector<KeyEvent> keys) const;
    // The window's page process ended and no page has called since: nothing of the page can
    // answer an event now.
    WindowResult<bool> page_lost() const;

  private:
    friend struct detail::AppCore;
    friend class App;
    Window(std::weak_ptr<detail::AppCore> core, std::string label)
        : core_(std::move(core)), label_(std::move(label)) {}

    std::weak_ptr<detail::AppCore> core_;
    std::string label_;
};

}  // namespace talvor::fw
