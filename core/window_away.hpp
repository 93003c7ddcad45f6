// Putting the window away when it is closed (or File → Hide): hidden where a tray icon can bring
// it back, minimised where the desktop shows no tray icons, so that it cannot get lost. The first
// time it is minimised for that reason the interface explains why (once per user).
#pragma once

#include <atomic>
#include <string_view>

#include "framework/app.hpp"

namespace talvor::core {

// The control record the interface writes once the user has read the explanation.
inline constexpr std::string_view close_notice_key = "desktop-close-notice-v1";
// The desktop-command asking the interface to explain; it minimises the window itself.
inline constexpr std::string_view close_notice_command = "close-notice";

// Whether this run has asked for the explanation already (managed by the core).
struct CloseNotice {
    std::atomic<bool> asked{false};
};

// Any thread (the window's calls are carried to the event loop). Fails as the window's hide or
// minimise does.
fw::WindowResult<> put_window_away(const fw::Window& window);

// Shows the main window minimised (a start at log-in, or a tray host that went away while the
// window was hidden).
void show_main_window_minimized(const fw::App& app);

}  // namespace talvor::core
