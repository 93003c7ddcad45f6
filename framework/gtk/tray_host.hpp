// Whether a status-notifier host shows tray icons: the org.kde.StatusNotifierWatcher on the
// session bus with a host registered. Without one (stock GNOME, some tiling desktops) the tray
// icon appears nowhere, and a hidden window could not be brought back.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <functional>

#include "framework/gtk/glib_util.hpp"

namespace talvor::fw::gtk {

class TrayHostWatcher {
  public:
    using Changed = std::function<void(bool present)>;

    // Reads the state at once (a short bounded wait on the bus), then follows the watcher's name
    // and signals on the default main context, calling on_change there when the answer changes.
    // Without a bus there is no host.
    TrayHostWatcher(GDBusConnection* bus, Changed on_change);
    ~TrayHostWatcher();
    TrayHostWatcher(const TrayHostWatcher&) = delete;
    TrayHostWatcher& operator=(const TrayHostWatcher&) = delete;

    // Any thread.
    bool present() const { return present_.load(); }

  private:
    void set(bool present);
    void query();
    static void on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void on_vanished(GDBusConnection*, const gchar*, gpointer self);
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant*, gpointer self);
    static void on_queried(GObject* source, GAsyncResult* result, gpointer self);

    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancellable_;
    Changed on_change_;
    guint watch_ = 0;
    guint subscription_ = 0;
    std::atomic<bool> present_{false};
};

}  // namespace talvor::fw::gtk
