// The title bar a window shows in place of its page's own while no page draws one (from the end
// of a page process until a page has loaded again, and over the window's own message): without
// it an undecorated window could not be moved, minimised, maximised or closed with the mouse.
// It lies over the top of the window's content, so the page keeps its size and the window its
// placement when it comes and goes.
//
// Event-loop thread only. The window must outlive this object.
#pragma once

#include <gtk/gtk.h>

namespace talvor::fw::gtk {

class StandInTitleBar {
  public:
    // Puts `content` (the window's one child, not yet added) under the bar in the window.
    StandInTitleBar(GtkWindow* window, GtkWidget* content);
    ~StandInTitleBar();
    StandInTitleBar(const StandInTitleBar&) = delete;
    StandInTitleBar& operator=(const StandInTitleBar&) = delete;

    void show();
    void hide();
    bool shown() const;

  private:
    static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);

    GtkWindow* window_;
    GtkWidget* bar_;    // the header bar, owned by the overlay
    GtkWidget* frame_;  // the event box that takes its presses, owned by the overlay
};

}  // namespace talvor::fw::gtk
