// The program as a client of the desktop's session manager, through the D-Bus protocol of the
// GNOME session manager (which GNOME, Cinnamon, MATE and Budgie speak): it registers, agrees
// whenever the manager asks whether the session may end, asks the program to end when the
// session ends (or the manager says stop), and answers once the program is ready to go. Without
// such a manager on the bus it does nothing.
//
// Event-loop thread only.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "framework/gtk/glib_util.hpp"

namespace talvor::fw::gtk {

class SessionClient {
  public:
    // stop: the manager says stop (it will not wait any longer), rather than that the session
    // ends.
    using EndAsked = std::function<void(bool stop)>;

    // Registers as `app_id` (the desktop entry's name) with the start-up id the session gave
    // this start (empty when it gave none); on_end runs on the default main context each time
    // the manager ends the session or stops the program.
    SessionClient(GDBusConnection* bus, std::string app_id, std::string startup_id,
                  EndAsked on_end);
    ~SessionClient();
    SessionClient(const SessionClient&) = delete;
    SessionClient& operator=(const SessionClient&) = delete;

    // The program is about to end: tells the manager that it is ready for the session to end
    // when the manager asked for that, or otherwise that the program leaves by itself. Waits a
    // short, bounded time for the bus.
    void leaving();

  private:
    static void on_registered(GObject* source, GAsyncResult* result, gpointer self);
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* signal, GVariant*, gpointer self);
    void answer_end(bool ready);

    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancellable_;
    EndAsked on_end_;
    std::string client_path_;  // empty until registered
    guint subscription_ = 0;
    bool end_asked_ = false;
};

}  // namespace talvor::fw::gtk
