// Assembling the application context from the build-time values.
#include "context/app_context.hpp"

#include <cstdint>
#include <stdexcept>

#include "context/build_config.hpp"
#include "context/web_assets.hpp"

namespace talvor::context {

namespace generated {
// Gathers build-time constants, generated icon data and fixed window settings into one
// fw::Context. build_app_context calls one helper for each part, and the helpers share no mutable
// state, so their order carries no meaning. The two capabilities come from different places: one
// is parsed from embedded JSON, the other is written out here because its address depends on the
// configured service origin.
extern const std::uint32_t icon_width;
extern const std::uint32_t icon_height;
// The array's length is not visible here; app_icon derives it from the width and height, so the
// three values must agree.
extern const std::uint8_t icon_rgba[];
}  // namespace generated

namespace {

std::string text(std::string_view value) {
    return std::string(value);
}

fw::WindowConfig main_window() {
    fw::WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = "Talvor";
    window.width = 1100;
    window.height = 750;
    window.min_width = 860;
    window.min_height = 600;
    // The page draws its own title bar, and start-up decides whether the window is shown.
    window.decorations = false;
    window.visible = false;
    // Timers keep running while the window sits hidden in the tray: reminders and sync rely
    // on them.
    window.additional_browser_args =
        "--disable-background-timer-throttling --disable-renderer-backgrounding "
        "--disable-backgrounding-occluded-windows";
    return window;
}

// Turns the embedded JSON into a capability. Each permission entry must be a plain string, and it
// gets two empty lists in place of the address pattern that desktop_auth_browser supplies.
fw::Capability default_capability() {
    const auto json = fw::Json::parse(build::default_capability_json);
    fw::Capability capability;
    capability.identifier = json.at("identifier").get<std::string>();
    capability.windows = json.at("windows").get<std::vector<std::string>>();
    for (const auto& identifier : json.at("permissions")) {
        capability.permissions.push_back(fw::Permission{identifier.get<std::string>(), {}, {}});
    }
    return capability;
}

// The browser sign-in start address may be opened, and only with a query.
fw::Capability desktop_auth_browser() {
    // The brackets make the question mark a literal character instead of a wildcard, so the start
    // address without a query does not match, while one ending in ?state=abc does.
    return fw::Capability{
        "desktop-auth-browser",
        {"main"},
        {fw::Permission{"opener:allow-open-url",
                        {text(build::web_service_origin) + "/api/auth/desktop/start[?]*"},
                        {}}}};
}

fw::Json plugin_settings() {
    return fw::Json{
        {"deep-link", {{"desktop", {{"schemes", {"talvor"}}}}}},
        {"updater",
         {{"endpoints", {text(build::release_host) + "/releases/windows/latest.json"}},
          {"pubkey", text(build::update_pubkey)},
          {"requireSignedVersion", true},
          {"windows", {{"installMode", "passive"}}}}},
    };
}

fw::RgbaImage app_icon() {
    fw::RgbaImage icon;
    icon.width = generated::icon_width;
    icon.height = generated::icon_height;
    // Four bytes per pixel: a 256 by 256 icon copies 262144 bytes. Widening before the
    // multiplication keeps the product from wrapping at 32 bits.
    icon.rgba.assign(generated::icon_rgba,
                     generated::icon_rgba + static_cast<std::size_t>(icon.width) * icon.height * 4);
    return icon;
}

}  // namespace

std::string content_security_policy() {
    const std::string origin(build::web_service_origin);
    // Sources within a directive are parted by spaces, so the literals around each inserted origin
    // carry their own space or semicolon. Dropping one would fuse two sources or directives.
    return "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost " + origin +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: " + origin +
           " https://*." + text(build::image_host) + "; script-src 'self'";
}

fw::Context build_app_context() {
    fw::Context context;
    context.identity = fw::Identity{text(build::product_name), text(build::version),
                                    text(build::identifier), text(build::package_name)};
    context.window = main_window();
    context.csp = content_security_policy();
    context.capabilities = {default_capability(), desktop_auth_browser()};
    context.plugins = plugin_settings();
    context.icon = app_icon();
    context.assets = web_assets();
    return context;
}

}  // namespace talvor::context
