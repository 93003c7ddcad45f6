// TrayIcon: a handle to one of the application's tray icons, carried to the event-loop thread.
#include "framework/tray.hpp"

#include "framework/app_core.hpp"

namespace talvor::fw {

namespace {
// R appears only in the return type and cannot be deduced, so each caller names it, as in
// gone<void>().
template <class R>
std::expected<R, std::string> gone() {
    return std::unexpected(std::string("the application has ended"));
}
}  // namespace

// Locks the weak pointer for the whole call, so the core cannot be destroyed while with_tray is
// working. It expands to a declaration and return statements, so it has to be the last thing in a
// method. The body reads the method's parameters by reference, which holds only because the call
// waits for its answer.
#define TALVOR_TRAY_CALL(body) \
    auto core = core_.lock();  \
    if (!core)                 \
        return gone<void>();   \
    return core->with_tray<void>(id_, [&](PortTray & t) -> std::expected<void, std::string> body)

std::expected<void, std::string> TrayIcon::set_icon(RgbaImage icon) const {
    // Checked on the calling thread, before the core is looked for: a bad image is answered as
    // such even when the application has ended.
    if (!icon.valid())
        return std::unexpected(std::string("invalid tray icon image"));
    TALVOR_TRAY_CALL({ return t.set_icon(icon); });
}
std::expected<void, std::string> TrayIcon::set_tooltip(std::string tooltip) const {
    TALVOR_TRAY_CALL({ return t.set_tooltip(tooltip); });
}
std::expected<void, std::string> TrayIcon::set_label(std::string label) const {
    TALVOR_TRAY_CALL({ return t.set_label(label); });
}
std::expected<void, std::string> TrayIcon::set_menu(std::vector<MenuItem> menu) const {
    TALVOR_TRAY_CALL({ return t.set_menu(menu); });
}

#undef TALVOR_TRAY_CALL

}  // namespace talvor::fw
