// The session manager's client: registration, its questions and the answer on the way out.
#include "framework/gtk/session_client.hpp"

#include <cstring>
#include <utility>

namespace talvor::fw::gtk {

namespace {

constexpr const char* manager_name = "org.gnome.SessionManager";
constexpr const char* manager_path = "/org/gnome/SessionManager";
constexpr const char* manager_interface = "org.gnome.SessionManager";
constexpr const char* client_interface = "org.gnome.SessionManager.ClientPrivate";
// The last word on the way out: long enough for a busy bus, short enough not to hold the exit.
constexpr int farewell_ms = 1000;

}  // namespace

SessionClient::SessionClient(GDBusConnection* bus, std::string app_id, std::string startup_id,
                             EndAsked on_end)
    : cancellable_(g_cancellable_new()), on_end_(std::move(on_end)) {
    if (!bus)
        return;
    bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
    // Asked without starting a manager: a desktop without one has no session to end.
    g_dbus_connection_call(bus, manager_name, manager_path, manager_interface, "RegisterClient",
                           g_variant_new("(ss)", app_id.c_str(), startup_id.c_str()),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           cancellable_.get(), on_registered, this);
}

SessionClient::~SessionClient() {
    g_cancellable_cancel(cancellable_.get());
    if (subscription_ && bus_)
        g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void SessionClient::on_registered(GObject* source, GAsyncResult* result, gpointer self) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    GErrorPtr error(raw);
    // Cancelled: the client is gone. Any other error: no session manager here.
    if (!reply)
        return;
    auto* client = static_cast<SessionClient*>(self);
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    client->client_path_ = path;
    g_variant_unref(reply);
    client->subscription_ = g_dbus_connection_signal_subscribe(
        client->bus_.get(), manager_name, client_interface, nullptr, client->client_path_.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, client, nullptr);
}

void SessionClient::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* signal, GVariant*, gpointer self) {
    auto* client = static_cast<SessionClient*>(self);
    if (std::strcmp(signal, "QueryEndSession") == 0) {
        // Nothing here stands in the way: the drafts are saved when the session does end.
        client->answer_end(true);
    } else if (std::strcmp(signal, "EndSession") == 0) {
        client->end_asked_ = true;
        if (client->on_end_)
            client->on_end_(false);
    } else if (std::strcmp(signal, "CancelEndSession") == 0) {
        client->end_asked_ = false;
    } else if (std::strcmp(signal, "Stop") == 0) {
        if (client->on_end_)
            client->on_end_(true);
    }
}

void SessionClient::answer_end(bool ready) {
    g_dbus_connection_call(bus_.get(), manager_name, client_path_.c_str(), client_interface,
                           "EndSessionResponse", g_variant_new("(bs)", ready, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(), nullptr,
                           nullptr);
}

void SessionClient::leaving() {
    if (client_path_.empty())
        return;
    GError* raw = nullptr;
    GVariant* reply =
        end_asked_ ? g_dbus_connection_call_sync(
                         bus_.get(), manager_name, client_path_.c_str(), client_interface,
                         "EndSessionResponse", g_variant_new("(bs)", TRUE, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, farewell_ms, nullptr, &raw)
                   : g_dbus_connection_call_sync(
                         bus_.get(), manager_name, manager_path, manager_interface,
                         "UnregisterClient", g_variant_new("(o)", client_path_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, farewell_ms, nullptr, &raw);
    GErrorPtr error(raw);
    if (reply)
        g_variant_unref(reply);
    client_path_.clear();
}

}  // namespace talvor::fw::gtk
