// The GTK half of the input order: the display's events in, markers and watching out.
#include "framework/gtk/input_order.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/context.hpp"
#include "framework/gtk/glib_util.hpp"
#include "framework/gtk/keys.hpp"
#include "framework/runtime_script.hpp"

namespace talvor::fw::gtk {

namespace {

using Kind = InputSequencer::Kind;
using Clock = InputSequencer::Clock;

constexpr const char* world = "talvor-input";
constexpr const char* handler = "talvorInput";
constexpr auto marker_state =
    static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_META_MASK);

constexpr guint keyboard_modifiers =
    GDK_MODIFIER_MASK &
    ~(GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);

std::vector<InputOrder*>& orders() {
    static std::vector<InputOrder*> all;
    return all;
}

struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using EventPtr = std::unique_ptr<GdkEvent, EventFree>;

constexpr guint button_masks = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;

bool is_marker(const GdkEventKey& key) {
    return key.keyval >= GDK_KEY_F13 && key.keyval < GDK_KEY_F13 + InputSequencer::marker_ids &&
           (key.state & marker_state) == marker_state;
}

std::optional<Kind> button_kind(guint button, bool press) {
    if (button < GDK_BUTTON_PRIMARY || button > GDK_BUTTON_SECONDARY)
        return Kind::pointer;
    return press ? Kind::button_press : Kind::button_release;
}

// WebKit skips a press that GDK follows at once with the double or triple press it makes of
// it (the page gets the latter only); such a press can go on at once, out of turn.
bool double_press_follows() {
    EventPtr next(gdk_event_peek());
    return next && (next->type == GDK_2BUTTON_PRESS || next->type == GDK_3BUTTON_PRESS);
}

}  // namespace

InputOrder::InputOrder(GtkWindow* window, WebKitWebView* view, std::function<void()> on_progress,
                       std::function<void()> on_quit_keys)
    : window_(window),
      view_(view),
      on_progress_(std::move(on_progress)),
      on_quit_keys_(std::move(on_quit_keys)),
      content_(WEBKIT_USER_CONTENT_MANAGER(
          g_object_ref(webkit_web_view_get_user_content_manager(view)))),
      sequencer_(*this) {
    const std::string pattern = std::string(app_origin) + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    const std::string source = input_order_script(handler);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
    const std::string detailed = std::string("script-message-received::") + handler;
    g_signal_connect(content_.get(), detailed.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_in_world(content_.get(), handler,
                                                                         world);

    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_gone), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);

    // GTK put its own dispatch there; this one ends in it for every event it does not hold.
    if (orders().empty())
        gdk_event_handler_set(on_display_event, nullptr, nullptr);
    orders().push_back(this);
}

InputOrder::~InputOrder() {
    std::erase(orders(), this);
    if (timer_)
        g_source_remove(timer_);
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(content_.get(), handler,
                                                                           world);
    // Held events are dropped with the sequencer: there is no view left to hand them to.
}

void InputOrder::on_display_event(GdkEvent* event, gpointer) {
    // Every view follows the buttons, whichever takes the event.
    bool late_press = false;
    for (InputOrder* order : orders())
        late_press = order->after_unseen_press(event) || late_press;
    for (InputOrder* order : orders()) {
        if (order->take(event, late_press))
            return;
    }
    gtk_main_do_event(event);
}

std::optional<Kind> InputOrder::kind_of(const GdkEvent* event) const {
    auto* view = GTK_WIDGET(view_);
    auto* mutable_event = const_cast<GdkEvent*>(event);
    switch (event->type) {
        case GDK_KEY_PRESS:
        case GDK_KEY_RELEASE:
            // Keys come to the window and GTK hands them to the focused widget.
            if (event->key.window != gtk_widget_get_window(GTK_WIDGET(window_)) ||
                gtk_window_get_focus(window_) != view || is_marker(event->key)) {
                return std::nullopt;
            }
            return Kind::key;
        case GDK_BUTTON_PRESS:
            if (gtk_get_event_widget(mutable_event) != view || double_press_follows())
                return std::nullopt;
            return button_kind(event->button.button, true);
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
            if (gtk_get_event_widget(mutable_event) != view)
                return std::nullopt;
            return button_kind(event->button.button, event->type != GDK_BUTTON_RELEASE);
        case GDK_MOTION_NOTIFY:
        case GDK_SCROLL:
        case GDK_ENTER_NOTIFY:
        case GDK_LEAVE_NOTIFY:
        case GDK_TOUCH_BEGIN:
        case GDK_TOUCH_UPDATE:
        case GDK_TOUCH_END:
        case GDK_TOUCH_CANCEL:
        case GDK_TOUCHPAD_SWIPE:
        case GDK_TOUCHPAD_PINCH:
            if (gtk_get_event_widget(mutable_event) != view)
                return std::nullopt;
            return Kind::pointer;
        default:
            return std::nullopt;
    }
}

bool InputOrder::after_unseen_press(const GdkEvent* event) {
    switch (event->type) {
        case GDK_BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
            if (event->button.button >= GDK_BUTTON_PRIMARY &&
                event->button.button <= GDK_BUTTON_SECONDARY) {
                const guint mask = GDK_BUTTON1_MASK << (event->button.button - 1);
                buttons_down_ =
                    event->type == GDK_BUTTON_PRESS ? buttons_down_ | mask : buttons_down_ & ~mask;
            }
            return false;
        case GDK_KEY_PRESS:
        case GDK_KEY_RELEASE: {
            // The server's word on which buttons are down when the key was made.
            const guint down = event->key.state & button_masks;
            const bool unseen = (down & ~buttons_down_) != 0;
            buttons_down_ = down;
            return unseen;
        }
        default:
            return false;
    }
}

bool InputOrder::take(GdkEvent* event, bool late_press) {
    auto kind = kind_of(event);
    if (!kind)
        return false;
    if (late_press && *kind == Kind::key)
        kind = Kind::key_after_unseen_press;
    if (const guint32 time = gdk_event_get_time(event); time != GDK_CURRENT_TIME)
        last_time_ = time;
    // Told before the key joins the others: the page may be seconds behind them.
    if (event->type == GDK_KEY_PRESS && is_quit_chord(event->key) && on_quit_keys_)
        on_quit_keys_();
    if (sequencer_.admit(*kind)) {
        // Nothing of this object may be used past this call: the event's handling can run
        // anything.
        gtk_main_do_event(event);
        return true;
    }
    sequencer_.hold(
        *kind, gdk_event_get_time(event),
        [held = EventPtr(gdk_event_copy(event))] { gtk_main_do_event(held.get()); }, Clock::now());
    rearm();
    return true;
}

void InputOrder::after_input(std::move_only_function<void()> then) {
    sequencer_.flush(std::move(then));
    rearm();
}

void InputOrder::send_marker(unsigned id) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!target)
        return;
    GdkDisplay* display = gdk_window_get_display(target);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    const auto send = [&](GdkEventType type, GdkModifierType state) {
        EventPtr marker(gdk_event_new(type));
        marker->key.window = GDK_WINDOW(g_object_ref(target));
        marker->key.send_event = FALSE;
        marker->key.time = last_time_;
        marker->key.state = state;
        marker->key.keyval = GDK_KEY_F13 + id;
        marker->key.length = 0;
        marker->key.string = g_strdup("");
        if (keyboard)
            gdk_event_set_device(marker.get(), keyboard);
        // Straight to GTK, behind the keys already handed over; the display handler never
        // sees it.
        gtk_main_do_event(marker.get());
    };
    send(GDK_KEY_PRESS, marker_state);
    send(GDK_KEY_RELEASE, marker_state);
    // The engine keeps the modifiers of the last key as the keyboard's until the next one, and
    // gives them to the events of a drag: one more release of the marker key with the modifiers
    // really held puts them back, so that no drag takes the chord for a held Ctrl.
    const guint held = gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display));
    send(GDK_KEY_RELEASE, static_cast<GdkModifierType>(held & keyboard_modifiers));
}

void InputOrder::watch(bool on) {
    const char* script = on ? "globalThis.watchInput?.(true)" : "globalThis.watchInput?.(false)";
    webkit_web_view_evaluate_javascript(view_, script, -1, world, nullptr, nullptr, nullptr,
                                        nullptr);
}

void InputOrder::press_in_order() {
    // Sent before the press: the engine runs scripts and input for a page in the order they were
    // handed to it.
    webkit_web_view_evaluate_javascript(view_, "globalThis.pressInOrder?.()", -1, world, nullptr,
                                        nullptr, nullptr, nullptr);
}

void InputOrder::rearm() {
    const auto due = sequencer_.deadline();
    if (!due) {
        if (timer_) {
            g_source_remove(timer_);
            timer_ = 0;
        }
        return;
    }
    // A timer set for a deadline that moved later fires early and sets itself again; one for a
    // deadline that moved earlier (a press now awaited) is set anew.
    if (timer_) {
        if (timer_due_ <= *due)
            return;
        g_source_remove(timer_);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
    timer_due_ = *due;
    timer_ = g_timeout_add(static_cast<guint>(std::max<std::int64_t>(0, wait.count())), on_deadline,
                           this);
}

gboolean InputOrder::on_deadline(gpointer self) {
    auto* order = static_cast<InputOrder*>(self);
    order->timer_ = 0;
    order->sequencer_.expire(Clock::now());
    order->rearm();
    return G_SOURCE_REMOVE;
}

void InputOrder::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            gpointer self) {
    auto* order = static_cast<InputOrder*>(self);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value))
        return;
    GCharPtr owned(jsc_value_to_string(value));
    const std::string_view text = owned ? owned.get() : "";
    const auto now = Clock::now();
    auto& sequencer = order->sequencer_;
    constexpr std::string_view marker = "marker ";
    if (text == "ready") {
        sequencer.ready(now);
    } else if (text == "press" || text == "release") {
        sequencer.button_seen(text == "press", now);
    } else if (text == "progress") {
        sequencer.progress(now);
    } else if (text.starts_with(marker)) {
        unsigned id = 0;
        const auto digits = text.substr(marker.size());
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (error == std::errc() && end == digits.data() + digits.size() &&
            id < InputSequencer::marker_ids) {
            sequencer.marker_seen(id, now);
        }
    }
    order->rearm();
    if (order->on_progress_)
        order->on_progress_();
}

void InputOrder::on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer self) {
    if (load != WEBKIT_LOAD_STARTED)
        return;
    auto* order = static_cast<InputOrder*>(self);
    order->sequencer_.page_gone();
    order->rearm();
}

void InputOrder::on_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    auto* order = static_cast<InputOrder*>(self);
    order->sequencer_.page_gone();
    order->rearm();
}

// While the engine shows an alert of the page's, the page takes no input at all.
gboolean InputOrder::on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self) {
    auto* order = static_cast<InputOrder*>(self);
    order->sequencer_.lose_contact();
    order->rearm();
    return FALSE;
}

}  // namespace talvor::fw::gtk
