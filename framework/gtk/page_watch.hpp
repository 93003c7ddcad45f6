// A window's page as the window itself sees it: the end of its page process (reported to the
// framework, which decides), loading the page again, the window's own plain message in place of a
// page that keeps ending, and the program's quit keys while no page can take them.
//
// The window holds a stack of two: the web view, and the message. While the page is away (from
// the end of its process until a page has loaded again) the keys pressed in the window were meant
// for the page that ended: they are kept from the page loading in its place and counted, so that
// the page loaded again can say so. Ctrl+Q there, on the message, or while the engine reports the
// page as not answering, is the person's way out; so is Ctrl+Q that a page which seems to answer
// does not take within quit_keys_limit_ms (stopped or hung: the engine takes longer to tell),
// though such a page, which may only be slow, still gets its turn to save (a page that answers
// hears of Ctrl+Q as it is pressed, from the window's input order). From the end of the
// page process until a page has drawn its frame again, and over the message, the window's
// stand-in title bar shows, so that the window can still be moved, minimised and closed with the
// mouse.
//
// Event-loop thread only. The window, the stack and the view must outlive this object.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "framework/gtk/stand_in_titlebar.hpp"
#include "framework/port.hpp"

namespace talvor::fw::gtk {

class PageWatch {
  public:
    // Takes the window's stack with the view already in it; connect it before anything else that
    // acts on the end of the page process, so that keys handed on then are counted.
    // The stand-in title bar, when the window has one, shows while no page draws the title bar.
    PageWatch(PortEvents& events, std::string label, GtkWindow* window, GtkStack* stack,
              WebKitWebView* view, std::string start_url, StandInTitleBar* title_bar = nullptr);
    ~PageWatch();
    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;

    void reload();
    void show_stopped(const PageStoppedMessage& message);
    // Gives the keyboard to what the window shows: the view, or the message's Reload button.
    void focus();
    std::size_t take_keys_while_away();
    // The page has drawn its frame, its own title bar with it (it declared its colour, which it
    // does once drawn): the stand-in title bar goes.
    void page_drawn();
    // How the watch learns that the page has taken the keys handed to it: `confirm` runs its
    // closure once every key the window took has reached the page (the window's input order).
    using InputConfirmation = std::function<void(std::move_only_function<void()>)>;
    void confirm_input_with(InputConfirmation confirm);
    // The page showed that it is taking its input (it works through keys on their way to it).
    void page_alive();

    // How long the quit keys handed to a page that seems to answer may go untaken, while the
    // page shows no sign of working through the keys before them, before the window takes them
    // as the person's way out (a page stopped or hung; the engine takes longer to say so).
    static constexpr guint quit_keys_limit_ms = 1500;

  private:
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                              gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer self);
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
    static void on_reload_clicked(GtkButton*, gpointer self);
    static void on_quit_clicked(GtkButton*, gpointer self);
    static gboolean on_quit_keys_untaken(gpointer self);
    // The quit keys went to the page: unless it takes them in time, they are the way out.
    void watch_quit_keys();

    // From the loop, never from inside a signal of the engine or of the message's buttons.
    void report_choice(PageChoice choice);
    bool stopped_shown() const;

    PortEvents& events_;
    std::string label_;
    GtkWindow* window_;
    GtkStack* stack_;
    WebKitWebView* view_;
    std::string start_url_;
    StandInTitleBar* title_bar_;
    GtkWidget* message_ = nullptr;  // owned by the stack
    GtkLabel* title_ = nullptr;
    GtkLabel* text_ = nullptr;
    GtkButton* reload_ = nullptr;
    GtkButton* quit_ = nullptr;
    bool away_ = false;
    std::size_t keys_while_away_ = 0;
    InputConfirmation confirm_input_;
    guint quit_keys_timer_ = 0;
    gint64 last_alive_us_ = 0;  // monotonic
    // Told by the confirmation, which may outlive this object, that the page took the quit keys.
    std::shared_ptr<bool> quit_keys_taken_;
};

}  // namespace talvor::fw::gtk
