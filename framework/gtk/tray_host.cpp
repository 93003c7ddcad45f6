// Following the status-notifier host over D-Bus.
#include "framework/gtk/tray_host.hpp"

#include <cstring>
#include <utility>

namespace talvor::fw::gtk {

namespace {

// Keeps one flag, present_, in step with whether a tray host is registered. The constructor reads
// it synchronously, then subscribes to the watcher's signals and its bus name. From there a
// vanished name or a host registering sets the flag directly, while an appearing name or a host
// unregistering asks again asynchronously. These later updates go through set(), which calls
// on_change_ only when the value differs.
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";
constexpr int first_read_ms = 1000;

// The value is floating and the bus call takes it over, so each call needs a fresh one.
GVariant* host_property_call() {
    return g_variant_new("(ss)", watcher_interface, "IsStatusNotifierHostRegistered");
}

// The property arrives wrapped in a variant; one that holds anything but a boolean counts as no
// host.
bool host_registered(GVariant* reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool registered = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                            g_variant_get_boolean(value);
    if (value)
        g_variant_unref(value);
    return registered;
}

}  // namespace

TrayHostWatcher::TrayHostWatcher(GDBusConnection* bus, Changed on_change)
    : cancellable_(g_cancellable_new()), on_change_(std::move(on_change)) {
    if (!bus)
        return;
    bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
    GError* raw = nullptr;
    // NO_AUTO_START keeps the question from launching a watcher. With an error or no answer within
    // the second, present_ stays false.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
        host_property_call(), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, first_read_ms,
        nullptr, &raw);
    GErrorPtr error(raw);
    if (reply) {
        // Stored directly, not through set(), so on_change_ is not called during construction.
        present_.store(host_registered(reply));
        g_variant_unref(reply);
    }
    subscription_ = g_dbus_connection_signal_subscribe(
        bus, watcher_name, watcher_interface, nullptr, watcher_path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    // If the name already has an owner, on_appeared still fires, and its query catches a change
    // that fell between the first read and the subscription.
    watch_ = g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            on_appeared, on_vanished, this, nullptr);
}

TrayHostWatcher::~TrayHostWatcher() {
    // A pending query carries a raw pointer to this object; cancelling makes on_queried return
    // before using it.
    g_cancellable_cancel(cancellable_.get());
    if (watch_)
        g_bus_unwatch_name(watch_);
    if (subscription_ && bus_)
        g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void TrayHostWatcher::set(bool present) {
    // exchange answers the old value, so repeated reports of the same state stop here.
    if (present_.exchange(present) == present)
        return;
    if (on_change_)
        on_change_(present);
}

void TrayHostWatcher::query() {
    g_dbus_connection_call(bus_.get(), watcher_name, watcher_path,
                           "org.freedesktop.DBus.Properties", "Get", host_property_call(),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           cancellable_.get(), on_queried, this);
}

void TrayHostWatcher::on_queried(GObject* source, GAsyncResult* result, gpointer self) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    GErrorPtr error(raw);
    // A cancelled call belongs to a watcher that is gone.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    auto* watcher = static_cast<TrayHostWatcher*>(self);
    // Any failure other than cancellation counts as no host.
    watcher->set(reply && host_registered(reply));
    if (reply)
        g_variant_unref(reply);
}

void TrayHostWatcher::on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    static_cast<TrayHostWatcher*>(self)->query();
}

void TrayHostWatcher::on_vanished(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<TrayHostWatcher*>(self)->set(false);
}

void TrayHostWatcher::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant*, gpointer self) {
    auto* watcher = static_cast<TrayHostWatcher*>(self);
    if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0) {
        watcher->set(true);
    } else if (std::strcmp(signal, "StatusNotifierHostUnregistered") == 0) {
        // Another host may still run.
        watcher->query();
    }
}

}  // namespace talvor::fw::gtk
