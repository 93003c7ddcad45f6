// Opening an address with the desktop's handler for it. The program holds the end signals
// blocked (end_signals.hpp) and a program it starts would inherit that: every way of starting the
// handler gives them back.
#pragma once

#include <glib.h>

#include <string>

namespace talvor::fw::gtk {

// Starts the handler of the address's scheme, or of what the address points at, as a desktop
// entry with the end signals given back; where there is none, GIO's own fallback runs from a
// thread that lets them through. Any thread.
gboolean launch_default_handler(const std::string& url, GError** error);

}  // namespace talvor::fw::gtk
