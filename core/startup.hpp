// The process's spine: assembling the application (managed states, plug-ins, handlers), the
// start-up hook, closing to the tray, the tray menu, the second-instance hand-over and the exit
// paths that save the window layout and stop the toast activator.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/startup_hooks.hpp"
#include "framework/app.hpp"
#include "updates/update_app.hpp"

namespace talvor::core {

inline constexpr std::string_view autostart_argument = "--autostart";
inline constexpr std::string_view tray_id = "talvor";

// Steps 1 to 6 of the entry: the builder with the managed states, the plug-ins in their order
// and the program's handlers. The context and the port are left to the caller.
fw::Builder assemble_builder(StartupHooks hooks);

// What the window says in place of a page that keeps ending, with its Reload and Quit buttons.
fw::PageStoppedMessage page_stopped_message();

// The start-up hook: store, layout, toast activator, tray, first show, update cycle.
std::expected<void, std::string> setup_app(fw::App& app);

// What the user reads when the local store in `folder` cannot be opened, for the store's error
// code or the folder's error text.
std::string store_failure_message(std::string_view error, const std::filesystem::path& folder);

void on_run_event(fw::App& app, const fw::RunEvent& event);
void on_window_event(fw::Window& window, fw::WindowEvent& event);
void on_second_instance(fw::App& app, const std::vector<std::string>& argv, const std::string& cwd);
void on_tray_menu(fw::App& app, const fw::TrayMenuEvent& event);

// True when any of the process's own arguments is "--autostart".
bool started_by_autostart(const fw::App& app);

// Unminimizes, shows and focuses "main", ignoring each step's failure; any thread.
void show_main_window(const fw::App& app);

// The updater's steps around an installer's start: the window layout is saved before it; the
// toast activator and the framework's exit clean-up stop once it has started.
updates::UpdateExitSteps update_exit_steps(const fw::App& app);

}  // namespace talvor::core
