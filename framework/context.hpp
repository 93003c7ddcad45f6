// The application context: everything the generated configuration holds (identity, the one
// window entry, the content security policy, capabilities, plug-in settings, icon, embedded
// files). Built once before the App; never changes afterwards.
//
// Permission identifiers (the framework's own catalogue, see permissions.hpp):
//   "{plugin}:allow-{command}"  grants "plugin:{plugin}|{command}" ('-' in the command is '_')
//   "{plugin}:deny-{command}"   refuses it even when another entry grants it
//   "{plugin}:default"          the plug-in's default set; "core:default" every core module's
//   "core:{module}:..."         the same as "{module}:..." for core modules (app, event, window,
//                               webview, image, menu, path, resources, tray)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/embedded_assets.hpp"
#include "framework/image.hpp"
#include "framework/json.hpp"

namespace talvor::fw {

// The page origin every command call must come from.
inline constexpr std::string_view app_origin = "talvor://localhost";

struct Identity {
    std::string product_name;  // "Talvor"
    std::string version;       // "0.1.128"
    std::string identifier;    // "com.talvor.desktop"
    std::string package_name;  // "talvor-desktop"
};

// The window entry; values are logical pixels.
struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";  // a path of the embedded files
    std::string title;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool decorations = true;
    bool visible = true;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool focus = true;
    bool shadow = true;
    bool center = false, maximized = false, fullscreen = false, transparent = false;
    bool always_on_top = false, skip_taskbar = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    std::string additional_browser_args;
};

// One permission as a capability lists it, with an optional URL scope (globs, see
// url_glob_match in permissions.hpp).
struct Permission {
    std::string identifier;
    std::vector<std::string> allow_urls;
    std::vector<std::string> deny_urls;
};

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;  // window labels it applies to
    std::vector<Permission> permissions;
};

struct Context {
    Identity identity;
    WindowConfig window;
    std::string csp;
    std::vector<Capability> capabilities;
    // {"deep-link": {"desktop": {"schemes": ["talvor"]}}, "updater": {...}}
    Json plugins = Json::object();
    std::optional<RgbaImage> icon;  // the default window icon
    EmbeddedAssets assets;
};

}  // namespace talvor::fw
