// The title bar menus' commands: editing keystrokes into the web view, hiding the window,
// quitting, handing the interface's own entries back as "desktop-command"; and opening the web
// service's website in the browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/json.hpp"
#include "framework/window.hpp"

namespace talvor::core {

inline constexpr std::string_view edit_unavailable = "EDIT_UNAVAILABLE";
inline constexpr std::string_view edit_focus_required = "EDIT_FOCUS_REQUIRED";
inline constexpr std::string_view window_unavailable = "WINDOW_UNAVAILABLE";
inline constexpr std::string_view config_required = "CONFIG_REQUIRED";
inline constexpr std::string_view website_unavailable = "WEBSITE_UNAVAILABLE";
inline constexpr std::string_view desktop_command_event = "desktop-command";

// How long a menu command waits for the event-loop thread to send its keystroke.
inline constexpr std::chrono::milliseconds keystroke_wait{2000};

// Virtual keys of the synthesised keystrokes.
inline constexpr std::uint16_t vk_control = 0x11;

enum class MenuAction {
    edit,     // Ctrl plus `virtual_key` into the focused web view
    hide,     // hide the calling window
    quit,     // end the process with status 0 once the pages have saved (App::request_exit)
    forward,  // the interface carries it out
};

struct MenuCommand {
    std::string_view name;
    MenuAction action;
    std::uint16_t virtual_key = 0;  // edit commands only
};

// The entry for exactly this name, or nullptr.
const MenuCommand* find_menu_command(std::string_view name);

// Event-loop thread. Sends Ctrl+key to the window's focused web view when the window is the
// active one and no modifier is held ("EDIT_FOCUS_REQUIRED" otherwise, nothing sent). A port
// that takes only part of the keystroke gets the key and Ctrl released again, and the answer is
// "EDIT_UNAVAILABLE". A window that is gone answers "WINDOW_UNAVAILABLE".
fw::CommandResult send_edit_keystroke(const fw::Window& window, std::uint16_t virtual_key);

// Runs a menu command for the web view labelled `caller`; only "main" may. Blocks for up to
// `wait` while the event-loop thread sends an editing keystroke, so it runs as a task on the
// runtime, never on the event-loop thread itself.
fw::CommandResult desktop_run_command(const fw::App& app, std::string_view caller,
                                      std::string_view command,
                                      std::chrono::milliseconds wait = keystroke_wait);

// The address the browser is given for the web service `origin`: its normalised form, which
// ends in "/" after the host; nullopt when the origin is not an https address with a host.
std::optional<std::string> website_address(std::string_view origin);

// Opens the website of the web service `origin` with the system's browser. Answers null,
// "CONFIG_REQUIRED" or "WEBSITE_UNAVAILABLE".
fw::CommandResult open_website(const fw::App& app, std::string_view origin);
// The same for the web service origin this program was built for, the one the bridge calls.
fw::CommandResult open_website(const fw::App& app);

}  // namespace talvor::core
