// The Linux port of the framework: GTK 3 windows with WebKitGTK web views, an AppIndicator
// tray icon, libnotify toasts, the Secret Service, XDG autostart and scheme-handler entries, a
// Unix-socket single instance and synthesised editing keys. core/main.cpp picks it with
// make_gtk_port; nothing else names it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/context.hpp"
#include "framework/port.hpp"

namespace talvor::fw::gtk {

struct GtkPortOptions {
    std::string identifier;    // folders, entries, socket and credential schema users
    std::string product_name;  // notifications and desktop entries
    std::string version;
    std::optional<RgbaImage> window_icon;
    // Lets WebDriver drive the main web view. Only builds configured with automation honour it.
    bool automation = false;
};

std::shared_ptr<Port> make_gtk_port(GtkPortOptions options);

// Whether this build accepts automation and the command line asks for it ("--automation").
// Builds without automation say on standard error that they refuse it.
bool automation_requested(int argc, char** argv);

// The options from the application's context and command line ("--automation").
std::shared_ptr<Port> make_gtk_port(const Context& context, int argc, char** argv);

}  // namespace talvor::fw::gtk
