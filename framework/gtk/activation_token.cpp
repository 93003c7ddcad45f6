// Activation tokens through GTK: the startup id on X11, xdg-activation on Wayland.
#include "framework/gtk/activation_token.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace talvor::fw::gtk {

namespace {

constexpr std::size_t longest_token = 1024;

// Event-loop thread only.
std::optional<std::string>& pending_token() {
    static std::optional<std::string> token;
    return token;
}

}  // namespace

bool is_activation_token(std::string_view text) {
    return !text.empty() && text.size() <= longest_token &&
           std::ranges::all_of(text, [](char c) { return c > ' ' && c < 0x7F; });
}

std::optional<std::string> launch_activation_token() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value && is_activation_token(value))
            return std::string(value);
    }
    return std::nullopt;
}

void offer_activation_token(std::string token) {
    if (is_activation_token(token))
        pending_token() = std::move(token);
}

std::optional<std::string> take_activation_token() {
    return std::exchange(pending_token(), std::nullopt);
}

void finish_unused_activation() {
    if (auto token = take_activation_token())
        gdk_notify_startup_complete_with_id(token->c_str());
}

void present_window(GtkWindow* window) {
    const auto token = take_activation_token();
    if (token) {
#ifdef GDK_WINDOWING_WAYLAND
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        // GTK 3 hands Wayland's focus request the display's token.
        if (GDK_IS_WAYLAND_DISPLAY(display))
            gdk_wayland_display_set_startup_notification_id(display, token->c_str());
#endif
        // On X11 the id carries the user's time of the click or start, which the window
        // manager weighs against the focused window's; it also ends the start-up feedback.
        gtk_window_set_startup_id(window, token->c_str());
        gtk_window_present(window);
        gdk_notify_startup_complete_with_id(token->c_str());
        return;
    }
    // Without a window manager that answers activation requests GTK falls back to setting the
    // input focus itself.
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
}

}  // namespace talvor::fw::gtk
