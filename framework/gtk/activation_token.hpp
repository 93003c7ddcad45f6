// Activation tokens: the desktop's permission for a start (or a notification's click) to raise
// the program's window on compositors that prevent focus stealing. A start's token comes from
// its environment; a token handed over or given with a click waits here for the next present.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace talvor::fw::gtk {

// Whether the text can be a token: 1 to 1024 printable ASCII characters without blanks.
bool is_activation_token(std::string_view text);

// This process's start token: XDG_ACTIVATION_TOKEN (Wayland), else DESKTOP_STARTUP_ID (X11).
std::optional<std::string> launch_activation_token();

// Event-loop thread. The token the next present_window uses; a later offer replaces it.
void offer_activation_token(std::string token);
std::optional<std::string> take_activation_token();
// Ends the desktop's start-up feedback (the busy pointer) for a token that no window used.
void finish_unused_activation();

// Raises and focuses the window, with the offered token when there is one.
void present_window(GtkWindow* window);

}  // namespace talvor::fw::gtk
