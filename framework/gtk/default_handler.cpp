// Starting the desktop's handler of an address with the end signals given back.
#include "framework/gtk/default_handler.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <thread>

#include "framework/gtk/end_signals.hpp"
#include "framework/gtk/glib_util.hpp"

namespace talvor::fw::gtk {

namespace {

// The handler GIO would choose: the scheme's, or else the one for what the address points at
// (a file's type, say).
GObjectPtr<GAppInfo> default_handler(const std::string& url) {
    GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
    GObjectPtr<GAppInfo> info(scheme ? g_app_info_get_default_for_uri_scheme(scheme.get())
                                     : nullptr);
    if (!info) {
        GObjectPtr<GFile> file(g_file_new_for_uri(url.c_str()));
        info.reset(g_file_query_default_handler(file.get(), nullptr, nullptr));
    }
    return info;
}

}  // namespace

gboolean launch_default_handler(const std::string& url, GError** error) {
    GObjectPtr<GAppInfo> info = default_handler(url);
    if (info && G_IS_DESKTOP_APP_INFO(info.get())) {
        GList uris{const_cast<gchar*>(url.c_str()), nullptr, nullptr};
        return g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(info.get()), &uris, nullptr, G_SPAWN_SEARCH_PATH,
            restore_end_signals, nullptr, nullptr, nullptr, error);
    }
    // No desktop entry to start with a child setup: whatever GIO starts itself inherits the
    // signal mask of the thread that starts it, so that thread lets them through. A signal it
    // takes meanwhile still reaches the loop (the watch's handlers hear it).
    gboolean launched = FALSE;
    std::thread([&] {
        let_end_signals_through_here();
        launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, error);
    }).join();
    return launched;
}

}  // namespace talvor::fw::gtk
