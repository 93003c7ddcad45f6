// The stand-in title bar: a GTK header bar over the window's content.
#include "framework/gtk/stand_in_titlebar.hpp"

namespace talvor::fw::gtk {

StandInTitleBar::StandInTitleBar(GtkWindow* window, GtkWidget* content) : window_(window) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), content);
    bar_ = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar_), gtk_window_get_title(window));
    // Every button, whatever the desktop's own layout leaves out: the bar is the only way to
    // reach them while it shows.
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar_), ":minimize,maximize,close");
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar_), TRUE);
    // The header bar draws no window of its own; the box around it takes the presses that move
    // the window.
    frame_ = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(frame_), bar_);
    gtk_widget_set_valign(frame_, GTK_ALIGN_START);
    gtk_widget_set_hexpand(frame_, TRUE);
    gtk_widget_set_no_show_all(frame_, TRUE);
    gtk_widget_show_all(bar_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), frame_);
    gtk_container_add(GTK_CONTAINER(window), overlay);
    gtk_widget_show(overlay);
    g_signal_connect(frame_, "button-press-event", G_CALLBACK(on_press), this);
}

StandInTitleBar::~StandInTitleBar() {
    g_signal_handlers_disconnect_by_data(frame_, this);
}

void StandInTitleBar::show() {
    gtk_widget_show(frame_);
}

void StandInTitleBar::hide() {
    gtk_widget_hide(frame_);
}

bool StandInTitleBar::shown() const {
    return gtk_widget_get_visible(frame_) != FALSE;
}

gboolean StandInTitleBar::on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* bar = static_cast<StandInTitleBar*>(self);
    if (event->button != GDK_BUTTON_PRIMARY)
        return FALSE;
    if (event->type == GDK_2BUTTON_PRESS) {
        if (gtk_window_is_maximized(bar->window_))
            gtk_window_unmaximize(bar->window_);
        else
            gtk_window_maximize(bar->window_);
        return TRUE;
    }
    if (event->type != GDK_BUTTON_PRESS)
        return FALSE;
    gtk_window_begin_move_drag(bar->window_, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
    return TRUE;
}

}  // namespace talvor::fw::gtk
