// The end of a window's page process, its page loaded again, and the window's own message.
#include "framework/gtk/page_watch.hpp"

#include <utility>

#include "framework/gtk/glib_util.hpp"
#include "framework/gtk/keys.hpp"

namespace talvor::fw::gtk {

namespace {

constexpr const char* page_child = "page";
constexpr const char* message_child = "stopped";

PageEnd end_of(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return PageEnd::out_of_memory;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return PageEnd::ended;
        default:
            return PageEnd::crashed;
    }
}

GtkLabel* message_label(GtkBox* box) {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 56);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_box_pack_start(box, label, FALSE, FALSE, 0);
    return GTK_LABEL(label);
}

}  // namespace

PageWatch::PageWatch(PortEvents& events, std::string label, GtkWindow* window, GtkStack* stack,
                     WebKitWebView* view, std::string start_url, StandInTitleBar* title_bar)
    : events_(events),
      label_(std::move(label)),
      window_(window),
      stack_(stack),
      view_(view),
      start_url_(std::move(start_url)),
      title_bar_(title_bar) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_container_set_border_width(GTK_CONTAINER(box), 24);
    title_ = message_label(GTK_BOX(box));
    text_ = message_label(GTK_BOX(box));
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(buttons, 12);
    quit_ = GTK_BUTTON(gtk_button_new());
    reload_ = GTK_BUTTON(gtk_button_new());
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(reload_)),
                                "suggested-action");
    gtk_widget_set_can_default(GTK_WIDGET(reload_), TRUE);
    gtk_box_pack_start(GTK_BOX(buttons), GTK_WIDGET(quit_), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), GTK_WIDGET(reload_), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    message_ = box;
    gtk_stack_add_named(stack_, message_, message_child);
    gtk_container_child_set(GTK_CONTAINER(stack_), GTK_WIDGET(view_), "name", page_child, nullptr);
    gtk_stack_set_visible_child(stack_, GTK_WIDGET(view_));

    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(reload_, "clicked", G_CALLBACK(on_reload_clicked), this);
    g_signal_connect(quit_, "clicked", G_CALLBACK(on_quit_clicked), this);
}

PageWatch::~PageWatch() {
    if (quit_keys_timer_)
        g_source_remove(quit_keys_timer_);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(reload_, this);
    g_signal_handlers_disconnect_by_data(quit_, this);
}

bool PageWatch::stopped_shown() const {
    return gtk_stack_get_visible_child(stack_) == message_;
}

void PageWatch::reload() {
    gtk_window_set_default(window_, nullptr);
    gtk_stack_set_visible_child(stack_, GTK_WIDGET(view_));
    focus();
    // The start address, not the last one: the page opens as it does at start.
    webkit_web_view_load_uri(view_, start_url_.c_str());
}

void PageWatch::show_stopped(const PageStoppedMessage& message) {
    GCharPtr title(g_markup_printf_escaped("<span size=\"x-large\" weight=\"bold\">%s</span>",
                                           message.title.c_str()));
    gtk_label_set_markup(title_, title.get());
    gtk_label_set_text(text_, message.text.c_str());
    gtk_button_set_label(reload_, message.reload.c_str());
    gtk_button_set_label(quit_, message.quit.c_str());
    gtk_stack_set_visible_child(stack_, message_);
    gtk_window_set_default(window_, GTK_WIDGET(reload_));
    if (title_bar_)
        title_bar_->show();
    focus();
}

void PageWatch::focus() {
    gtk_widget_grab_focus(stopped_shown() ? GTK_WIDGET(reload_) : GTK_WIDGET(view_));
}

std::size_t PageWatch::take_keys_while_away() {
    return std::exchange(keys_while_away_, 0);
}

void PageWatch::report_choice(PageChoice choice) {
    post_to_main_later(
        [events = &events_, label = label_, choice] { events->page_choice(label, choice); });
}

void PageWatch::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                              gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    watch->away_ = true;
    if (watch->title_bar_)
        watch->title_bar_->show();
    post_to_main_later([events = &watch->events_, label = watch->label_, why = end_of(reason)] {
        events->page_ended(label, why);
    });
}

void PageWatch::on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer self) {
    if (load == WEBKIT_LOAD_FINISHED)
        static_cast<PageWatch*>(self)->away_ = false;
}

void PageWatch::page_drawn() {
    if (title_bar_ && !stopped_shown())
        title_bar_->hide();
}

gboolean PageWatch::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    const bool message = watch->stopped_shown();
    const bool silent =
        watch->away_ || message || !webkit_web_view_get_is_web_process_responsive(watch->view_);
    if (!silent) {
        if (is_quit_chord(*event))
            watch->watch_quit_keys();
        return FALSE;  // the page's own shortcuts apply
    }
    if (is_quit_chord(*event)) {
        watch->report_choice(PageChoice::quit);
        return TRUE;
    }
    // On the message, keys work its buttons. Without it they were meant for the page that
    // ended: the page loading in its place must not take them for its own (a letter there can
    // be a shortcut), so they go nowhere and are counted. Modifiers pass, so that the engine's
    // record of what is held stays true.
    if (!watch->away_ || message || event->is_modifier)
        return FALSE;
    ++watch->keys_while_away_;
    return TRUE;
}

void PageWatch::confirm_input_with(InputConfirmation confirm) {
    confirm_input_ = std::move(confirm);
}

// The engine takes seconds to call a stopped or hung page unresponsive, and only after a key
// went unanswered: until then the quit keys would go to a page that never acts on them. The page
// that takes them does what it does with them (quits, or says what keeps it from quitting).
void PageWatch::watch_quit_keys() {
    if (!confirm_input_ || quit_keys_timer_)
        return;
    auto taken = std::make_shared<bool>(false);
    quit_keys_taken_ = taken;
    confirm_input_([taken] { *taken = true; });
    last_alive_us_ = 0;
    quit_keys_timer_ = g_timeout_add(quit_keys_limit_ms, on_quit_keys_untaken, this);
}

void PageWatch::page_alive() {
    last_alive_us_ = g_get_monotonic_time();
}

gboolean PageWatch::on_quit_keys_untaken(gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    const bool taken = watch->quit_keys_taken_ && *watch->quit_keys_taken_;
    // A page that works through the keys typed before them is slow, not stopped: it gets to the
    // quit keys in its time.
    const gint64 silent_us = g_get_monotonic_time() - watch->last_alive_us_;
    if (!taken && silent_us < static_cast<gint64>(quit_keys_limit_ms) * 1000) {
        watch->quit_keys_timer_ = g_timeout_add(
            quit_keys_limit_ms - static_cast<guint>(silent_us / 1000), on_quit_keys_untaken, self);
        return G_SOURCE_REMOVE;
    }
    watch->quit_keys_timer_ = 0;
    watch->quit_keys_taken_.reset();
    if (!taken)
        watch->report_choice(PageChoice::quit_unanswered);
    return G_SOURCE_REMOVE;
}

void PageWatch::on_reload_clicked(GtkButton*, gpointer self) {
    static_cast<PageWatch*>(self)->report_choice(PageChoice::reload);
}

void PageWatch::on_quit_clicked(GtkButton*, gpointer self) {
    static_cast<PageWatch*>(self)->report_choice(PageChoice::quit);
}

}  // namespace talvor::fw::gtk
