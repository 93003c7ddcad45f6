// Editing keystrokes for the web view: virtual-key records turned into GDK key events and
// delivered through GTK's own event path to the window's focused widget, and the query of
// modifier keys held on the real keyboard.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "framework/port.hpp"

namespace talvor::fw::gtk {

// The GDK keyval for a virtual key: Ctrl (0x11) and the letters 0x41..0x5A. Other keys are not
// synthesised.
std::optional<guint> keyval_for_virtual_key(std::uint16_t virtual_key);

// The modifier state each record carries, given the Ctrl state before it: a key event reports
// the modifiers held before it happened, as the X server does.
GdkModifierType modifier_state_before(bool ctrl_down);

// Delivers the records in order to the window; answers how many were delivered (it stops at the
// first record it cannot build).
std::size_t send_key_events(GtkWindow* window, std::span<const KeyEvent> keys);

// The program's quit keys: Ctrl+Q, with no other modifier.
bool is_quit_chord(const GdkEventKey& event);

// Ctrl, Shift, Alt or a Super/Meta key held on the keyboard now.
bool keyboard_modifier_held(GdkDisplay* display);

}  // namespace talvor::fw::gtk
