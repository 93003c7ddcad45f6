// Keeps one web view's keys and button presses in the order the person made them
// (framework/input_sequencer.hpp), before WebKit queues them apart.
//
// Every event GDK takes from the display passes through one process-wide handler ahead of GTK.
// Key events of the window (while the view holds the focus) and pointer events of the view go
// through the view's sequencer; what it holds is copied, with its own time, and later handed to
// GTK as if it came from the display just then, so that everything downstream (the window's
// own drag of its title bar, WebKit's click counting) sees it unchanged. Events WebKit or the
// automation session synthesise themselves go to GTK directly and never come here.
//
// A window manager may hold a press (to focus or raise the window first) while the keys typed
// after it reach the window; the X server then reports that button down in those keys' state.
// A key that shows a button down that no press seen here accounts for is offered as made after
// a press still on its way, and the events' X times put the press back ahead of it.
//
// The page's half is input_order_script() of runtime_script.hpp, added here to the view's
// content manager in a script world of its own; the marker keys this side sends are F13 to F20
// with Ctrl, Alt, Shift and Meta held, each followed by one more release of its key with the
// modifiers really held, which sets the engine's record of them back.
//
// Event-loop thread only. The window and the view must outlive this object, and nothing may
// destroy it from inside the hand-over of an event.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "framework/gtk/glib_util.hpp"
#include "framework/input_sequencer.hpp"

namespace talvor::fw::gtk {

class InputOrder final : private InputSequencerHost {
  public:
    // Adds the page's half to the view's content manager: create it before the view loads.
    // on_progress hears each report of the page's half (a sign that the page takes its input);
    // on_quit_keys hears of each press of the program's quit keys (Ctrl+Q) for the view as the
    // display hands it over, before the keys ahead of it have reached the page.
    InputOrder(GtkWindow* window, WebKitWebView* view, std::function<void()> on_progress,
               std::function<void()> on_quit_keys);
    ~InputOrder() override;
    InputOrder(const InputOrder&) = delete;
    InputOrder& operator=(const InputOrder&) = delete;

    // Runs `then` once every key the window took has reached the page (InputSequencer::flush);
    // dropped unrun if this object goes first.
    void after_input(std::move_only_function<void()> then);

  private:
    static void on_display_event(GdkEvent* event, gpointer);
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer self);
    static void on_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
    static gboolean on_deadline(gpointer self);

    // True when the event was this view's: handed to GTK now, or held. `late_press`: a key
    // made after a press that has not come yet.
    bool take(GdkEvent* event, bool late_press);
    std::optional<InputSequencer::Kind> kind_of(const GdkEvent* event) const;
    // Follows which buttons are down; true for a key that shows one down whose press has not
    // come here.
    bool after_unseen_press(const GdkEvent* event);
    void send_marker(unsigned id) override;
    void press_in_order() override;
    void watch(bool on) override;
    void rearm();

    GtkWindow* window_;
    WebKitWebView* view_;
    std::function<void()> on_progress_;
    std::function<void()> on_quit_keys_;
    GObjectPtr<WebKitUserContentManager> content_;
    InputSequencer sequencer_;
    // The time of the newest event taken: the markers carry it.
    guint32 last_time_ = GDK_CURRENT_TIME;
    // The primary, middle and secondary buttons down, as the presses, releases and keys seen
    // here tell.
    guint buttons_down_ = 0;
    guint timer_ = 0;
    InputSequencer::Clock::time_point timer_due_{};
};

}  // namespace talvor::fw::gtk
