// Key-event synthesis.
#include "framework/gtk/keys.hpp"

namespace talvor::fw::gtk {

namespace {

// Turns virtual-key records into GDK key events and runs each through GTK's dispatcher before
// building the next. The sender maps a record to a keyval, looks up a hardware key for it in the
// display's keymap, and carries the Ctrl state from one record to the next. Two separate helpers
// judge modifiers: one from an event's own state, the other from the keymap's current state.
constexpr std::uint16_t vk_control = 0x11;

GdkEvent* key_event(GdkWindow* target, GdkDevice* keyboard, GdkKeymap* keymap, guint keyval,
                    bool release, GdkModifierType state) {
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(keymap, keyval, &entries, &count) || count == 0) {
        g_free(entries);
        return nullptr;
    }
    GdkEvent* event = gdk_event_new(release ? GDK_KEY_RELEASE : GDK_KEY_PRESS);
    // gdk_event_free drops a window reference and frees the string, so the event needs its own of
    // both.
    event->key.window = GDK_WINDOW(g_object_ref(target));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = state;
    event->key.keyval = keyval;
    event->key.hardware_keycode = static_cast<guint16>(entries[0].keycode);
    event->key.group = static_cast<guint8>(entries[0].group);
    event->key.is_modifier = keyval == GDK_KEY_Control_L ? 1 : 0;
    event->key.length = 0;
    event->key.string = g_strdup("");
    g_free(entries);
    if (keyboard)
        gdk_event_set_device(event, keyboard);
    return event;
}

}  // namespace

std::optional<guint> keyval_for_virtual_key(std::uint16_t virtual_key) {
    if (virtual_key == vk_control)
        return GDK_KEY_Control_L;
    if (virtual_key >= 0x41 && virtual_key <= 0x5A) {
        // Letters map to lower-case keyvals: 0x43 gives GDK_KEY_a + 2, which is GDK_KEY_c.
        return static_cast<guint>(GDK_KEY_a + (virtual_key - 0x41));
    }
    return std::nullopt;
}

GdkModifierType modifier_state_before(bool ctrl_down) {
    return ctrl_down ? GDK_CONTROL_MASK : static_cast<GdkModifierType>(0);
}

std::size_t send_key_events(GtkWindow* window, std::span<const KeyEvent> keys) {
    // An unrealized window has no GdkWindow yet, so nothing is sent and the answer is 0.
    GdkWindow* target = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (!target)
        return 0;
    GdkDisplay* display = gdk_window_get_display(target);
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;

    bool ctrl_down = false;
    std::size_t sent = 0;
    for (const auto& key : keys) {
        const auto keyval = keyval_for_virtual_key(key.virtual_key);
        if (!keyval)
            break;
        GdkEvent* event = key_event(target, keyboard, keymap, *keyval, key.key_up,
                                    modifier_state_before(ctrl_down));
        if (!event)
            break;
        gtk_main_do_event(event);
        gdk_event_free(event);
        // Updated only after dispatch, so Ctrl down, C down, C up, Ctrl up carry the states 0,
        // Ctrl, Ctrl, Ctrl.
        if (key.virtual_key == vk_control)
            ctrl_down = !key.key_up;
        ++sent;
    }
    return sent;
}

bool is_quit_chord(const GdkEventKey& event) {
    // The mask drops Caps Lock, and lowering the keyval accepts the Q it yields; Shift stays in
    // the mask, so Ctrl+Shift+Q does not match.
    const guint held = event.state & gtk_accelerator_get_default_mod_mask();
    return held == GDK_CONTROL_MASK && gdk_keyval_to_lower(event.keyval) == GDK_KEY_q;
}

bool keyboard_modifier_held(GdkDisplay* display) {
    if (!display)
        return false;
    const guint state = gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display));
    // Lock modifiers are left out, so Caps Lock left on does not count as a held key.
    constexpr guint held = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK |
                           GDK_META_MASK | GDK_HYPER_MASK | GDK_MOD4_MASK;
    return (state & held) != 0;
}

}  // namespace talvor::fw::gtk
