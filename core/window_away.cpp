// Closing to the tray, or to the taskbar where no tray icon shows.
#include "core/window_away.hpp"

#include "core/desktop_menu.hpp"
#include "store/local_store.hpp"
#include "store/sqlite.hpp"

namespace talvor::core {

namespace {

// An unreadable store counts as read: the window must still go away.
bool close_notice_seen(const fw::App& app) {
    auto* db = app.try_state<store::Database>();
    if (!db)
        return true;
    auto lock = db->lock();
    if (!lock)
        return true;
    auto body =
        store::sql::read_text(**lock, "SELECT body FROM control WHERE key=?", close_notice_key);
    return !body || (*body && **body != "null");
}

}  // namespace

fw::WindowResult<> put_window_away(const fw::Window& window) {
    const fw::App app = window.app();
    if (app.tray_host_present())
        return window.hide();
    // The first close explains and leaves the window up; any later one minimises at once, so a
    // page that cannot answer never keeps the window from going away. A page whose process has
    // ended cannot explain at all.
    auto* notice = app.try_state<CloseNotice>();
    if (notice && !window.page_lost().value_or(true) && !notice->asked.exchange(true) &&
        !close_notice_seen(app) &&
        app.emit(desktop_command_event, fw::Json(std::string(close_notice_command)))) {
        return {};
    }
    return window.minimize();
}

void show_main_window_minimized(const fw::App& app) {
    auto window = app.window("main");
    if (!window)
        return;
    // Minimised before it maps, the window appears on the taskbar only.
    (void)window->minimize();
    (void)window->show();
}

}  // namespace talvor::core
