// A stand-in session manager for the end-to-end checks: owns org.gnome.SessionManager on the
// session bus and keeps one client. Lines on standard input make it ask that client:
// "query" (QueryEndSession), "end" (EndSession), "stop" (Stop), "cancel" (CancelEndSession).
// It says on standard output "ready" once it owns the name, "registered {app id}" when the
// client registers, "response {true|false}" for its EndSessionResponse and "unregistered" when
// it leaves by itself. Runs until killed or its input ends.
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Exports a manager object and a client object on the session bus, then takes the well-known name
// and runs a main loop. Words read by on_input leave as signals through emit, while the client's
// method calls arrive in the two call handlers and are reported through say. The handlers share
// the global connection and loop, both of which main sets before the loop runs.
constexpr const char* manager_xml = R"(<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg name="app_id" type="s" direction="in"/>
      <arg name="client_startup_id" type="s" direction="in"/>
      <arg name="client_id" type="o" direction="out"/>
    </method>
    <method name="UnregisterClient"><arg name="client_id" type="o" direction="in"/></method>
  </interface>
</node>)";

// GDBus checks incoming calls against this description, so the handler sees only the one declared
// method, with arguments of the declared types.
constexpr const char* client_xml = R"(<node>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg name="is_ok" type="b" direction="in"/>
      <arg name="reason" type="s" direction="in"/>
    </method>
    <signal name="Stop"/>
    <signal name="QueryEndSession"><arg name="flags" type="u"/></signal>
    <signal name="EndSession"><arg name="flags" type="u"/></signal>
    <signal name="CancelEndSession"/>
  </interface>
</node>)";

// Every registration is given this one path, so a second client would share it with the first.
constexpr const char* client_path = "/org/gnome/SessionManager/Client1";
GDBusConnection* connection = nullptr;
GMainLoop* loop = nullptr;

// Flushed line by line, because output to a pipe is otherwise held in a buffer and a reader
// waiting for a word would not see it.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void on_manager_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer) {
    if (std::strcmp(method, "RegisterClient") == 0) {
        const gchar* app_id = nullptr;
        const gchar* startup_id = nullptr;
        // With &s the strings are borrowed from the parameters and must not be freed.
        g_variant_get(parameters, "(&s&s)", &app_id, &startup_id);
        say(std::string("registered ") + app_id);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", client_path));
        return;
    }
    // The interface declares just two methods, so whatever is not RegisterClient is
    // UnregisterClient.
    say("unregistered");
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_client_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    // The b format writes a whole gboolean, which is an int, so a C++ bool would be too small
    // here.
    gboolean ok = FALSE;
    const gchar* reason = nullptr;
    g_variant_get(parameters, "(b&s)", &ok, &reason);
    say(std::string("response ") + (ok ? "true" : "false"));
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// A null destination broadcasts the signal to whoever subscribed. A floating parameters value is
// consumed by the call, so callers do not release it; null stands for no arguments.
void emit(const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection, nullptr, client_path,
                                  "org.gnome.SessionManager.ClientPrivate", signal, parameters,
                                  nullptr);
    // Sends the signal out before the next word is handled.
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

gboolean on_input(gint fd, GIOCondition, gpointer) {
    char line[64];
    // One byte is kept back for the terminator, so a read takes at most 63.
    const ssize_t got = read(fd, line, sizeof line - 1);
    // End of input (0) and a read error (-1) both end the program.
    if (got <= 0) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
    }
    line[got] = '\0';
    // One read may bring several lines: "query\nend\n" emits both signals, in that order. Unknown
    // words are ignored.
    for (char* word = std::strtok(line, "\n"); word; word = std::strtok(nullptr, "\n")) {
        if (std::strcmp(word, "query") == 0)
            emit("QueryEndSession", g_variant_new("(u)", 0u));
        else if (std::strcmp(word, "end") == 0)
            emit("EndSession", g_variant_new("(u)", 0u));
        else if (std::strcmp(word, "stop") == 0)
            emit("Stop", nullptr);
        else if (std::strcmp(word, "cancel") == 0)
            emit("CancelEndSession", nullptr);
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
    GDBusNodeInfo* manager = g_dbus_node_info_new_for_xml(manager_xml, nullptr);
    GDBusNodeInfo* client = g_dbus_node_info_new_for_xml(client_xml, nullptr);
    // The null entries are the property getter and setter; neither interface declares a property.
    static const GDBusInterfaceVTable manager_vtable{on_manager_call, nullptr, nullptr, {}};
    static const GDBusInterfaceVTable client_vtable{on_client_call, nullptr, nullptr, {}};
    // Both objects are exported before the name is requested, so a client that sees the name
    // appear can call them at once.
    g_dbus_connection_register_object(connection, "/org/gnome/SessionManager",
                                      manager->interfaces[0], &manager_vtable, nullptr, nullptr,
                                      nullptr);
    g_dbus_connection_register_object(connection, client_path, client->interfaces[0],
                                      &client_vtable, nullptr, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.gnome.SessionManager", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 outcome = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &outcome);
        g_variant_unref(reply);
    }
    // Only outcome 1 counts as owning the name. A failed call leaves it at 0 and ends the same
    // way.
    if (outcome != 1) {
        std::fprintf(stderr, "org.gnome.SessionManager is taken\n");
        return 1;
    }
    say("ready");
    // The source is dispatched only once the loop runs, so on_input never meets a null loop
    // although it is created a line later.
    g_unix_fd_add(0, G_IO_IN, on_input, nullptr);
    loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
