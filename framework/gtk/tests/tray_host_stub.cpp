// A stand-in status-notifier watcher for the end-to-end checks: owns org.kde.StatusNotifierWatcher
// on the session bus with one host registered, accepts items and hosts, and runs until killed.
// A line "off" on standard input unregisters the host, "on" registers it again.
#include <gio/gio.h>
#include <glib-unix.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Serves a small D-Bus object from one main loop, which runs method calls, property reads and
// input lines in turn on the main thread, so the shared host flag needs no lock. An input line
// changes the flag and sends the matching signal, while property reads report the flag as it
// stands. The object is registered before the name is requested, and readiness is printed only
// once the name is owned.
constexpr const char* introspection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

bool host_registered = true;
GDBusConnection* connection = nullptr;

void on_call(GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    // Only an item's registration is announced; a host's gets just the empty reply and leaves the
    // flag alone.
    if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
        const gchar* service = nullptr;
        // "&s" borrows the string from parameters, so it is not freed here.
        g_variant_get(parameters, "(&s)", &service);
        g_dbus_connection_emit_signal(
            bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
            "StatusNotifierItemRegistered", g_variant_new("(s)", service), nullptr);
    }
    // Both methods declare no output, so a null value is a complete reply. The call also takes
    // over the invocation, which must not be used afterwards.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                 GError**, gpointer) {
    if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(host_registered);
    if (std::strcmp(name, "ProtocolVersion") == 0)
        return g_variant_new_int32(0);
    // What remains is the item list, which is always empty because registered items are announced
    // but not stored.
    return g_variant_new_strv(nullptr, 0);
}

gboolean on_input(gint fd, GIOCondition, gpointer) {
    char line[64];
    const ssize_t got = read(fd, line, sizeof line - 1);
    // End of input or a read error removes only this source; the main loop goes on serving the
    // bus.
    if (got <= 0)
        return G_SOURCE_REMOVE;
    // The read leaves one byte free, so at most 63 arrive and the terminator fits.
    line[got] = '\0';
    const bool on = std::strncmp(line, "on", 2) == 0;
    // Any text not starting with "on" makes the first test false, so "off" is checked by itself
    // and other words change nothing. Repeating the current state sends no second signal.
    if (on != host_registered && (on || std::strncmp(line, "off", 3) == 0)) {
        // Set before the signal goes out, so a client that reads the property on hearing it gets
        // the new value.
        host_registered = on;
        g_dbus_connection_emit_signal(
            connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
            on ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr,
            nullptr);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
    GError* error = nullptr;
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    // The setter is null because every property in the XML is read-only.
    static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
    // Done before the name is requested, so a client that reacts to the name's new owner finds the
    // object in place.
    g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0],
                                      &vtable, nullptr, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    // Stays 0 when the call itself fails, so that case leaves by the same exit as a name already
    // owned.
    guint32 outcome = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &outcome);
        g_variant_unref(reply);
    }
    if (outcome != 1) {
        std::fprintf(stderr, "org.kde.StatusNotifierWatcher is taken\n");
        return 1;
    }
    std::printf("ready\n");
    // Standard output to a pipe is fully buffered and the loop below is never told to quit, so
    // without the flush a waiting parent would not see the line.
    std::fflush(stdout);
    g_unix_fd_add(0, G_IO_IN, on_input, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
