// libnotify toasts.
#include "framework/gtk/toasts.hpp"

#include <libnotify/notify.h>

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "framework/gtk/glib_util.hpp"

namespace talvor::fw::gtk {

namespace {

// Shows toasts through libnotify and tracks them until the server reports them closed. Showing one
// attaches the actions, sends it, keeps a reference in open_ and answers a text handle built from
// the bus id, the server's connection and the notification id. A click runs on_action, which
// passes the stored argument and the activation token to the owner's callback; a "closed" report
// drops the reference. Withdrawing takes two routes: a direct bus call for the handles, which may
// come from earlier runs, and libnotify for what open_ still holds. libnotify is started on first
// use.
struct ActionData {
    // Borrowed: it points at the on_activated_ member of the Toasts that showed the notification,
    // so that object must stay at its address for as long as a click can arrive.
    Toasts::Activated* on_activated;
    std::string argument;
};

// The token is copied because the pointer belongs to the notification. It stays nullopt when the
// server gave none, and the action is reported all the same.
void on_action(NotifyNotification* notification, char*, gpointer data) {
    auto* action = static_cast<ActionData*>(data);
    std::optional<std::string> token;
    // The server hands the click's activation token over just before the action.
    if (const char* given = notify_notification_get_activation_token(notification))
        token = std::string(given);
    (*action->on_activated)(action->argument, std::move(token));
}

constexpr const char* notifications_name = "org.freedesktop.Notifications";

// The session bus connection libnotify talks over (the shared one).
GObjectPtr<GDBusConnection> session_bus() {
    // A failed connection comes back as a null pointer; the error is only freed, so callers test
    // the pointer.
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    return bus;
}

// Calls a method of the bus daemon itself and blocks for at most two seconds. A floating
// parameters value is consumed by the call, so callers build it in place and do not release it.
// Any error, a timeout included, becomes nullopt.
std::optional<std::string> call_for_text(GDBusConnection* bus, const char* method,
                                         GVariant* parameters) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw);
    GErrorPtr error(raw);
    if (!reply)
        return std::nullopt;
    const gchar* text = nullptr;
    // "&s" lends a pointer into the reply, so the text has to be copied before the reply is
    // released.
    g_variant_get(reply, "(&s)", &text);
    std::string out(text ? text : "");
    g_variant_unref(reply);
    return out;
}

void free_action(gpointer data) {
    delete static_cast<ActionData*>(data);
}

bool server_has(const char* capability) {
    GList* caps = notify_get_server_caps();
    bool found = false;
    for (GList* cap = caps; cap; cap = cap->next) {
        if (std::strcmp(static_cast<const char*>(cap->data), capability) == 0)
            found = true;
    }
    // Both the list and its strings belong to the caller.
    g_list_free_full(caps, g_free);
    return found;
}

// A server that reads markup in bodies would take "<", ">" and "&" as tags and entities, so the
// body is shown as the text it is only once they are escaped.
std::string markup_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the "&" of an entity just written is not escaped again: "a<b &
    // c" becomes "a&lt;b &amp; c".
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

Toasts::Toasts(std::string app_name, std::string desktop_entry, Activated on_activated)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      on_activated_(std::move(on_activated)) {}

Toasts::~Toasts() {
    for (NotifyNotification* notification : open_) {
        // Disconnected before the release: libnotify may hold references of its own, and a later
        // "closed" would otherwise call into a destroyed object.
        g_signal_handlers_disconnect_by_data(notification, this);
        g_object_unref(notification);
    }
    open_.clear();
    if (notify_is_initted())
        notify_uninit();
}

void Toasts::on_closed(NotifyNotification* notification, gpointer self) {
    static_cast<Toasts*>(self)->forget(notification);
}

// Drops our reference once; a second report for the same notification finds nothing.
void Toasts::forget(NotifyNotification* notification) {
    auto found = std::find(open_.begin(), open_.end(), notification);
    if (found == open_.end())
        return;
    open_.erase(found);
    g_signal_handlers_disconnect_by_data(notification, this);
    // When this runs from the "closed" signal, the emission holds its own reference, so the object
    // outlives the handler even if ours was the last.
    g_object_unref(notification);
}

bool Toasts::ensure_initialised() {
    // libnotify's started state is shared by the whole process, so app_name_ is passed only by the
    // call that actually starts it.
    return notify_is_initted() || notify_init(app_name_.c_str());
}

bool desktop_blocks_notifications(std::string_view app_id, GSettingsSchemaSource* source) {
    if (!source)
        source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    // Looked up first because creating a GSettings for a schema that is not installed aborts the
    // process. TRUE also searches the parent sources.
    GSettingsSchema* schema = g_settings_schema_source_lookup(
        source, "org.gnome.desktop.notifications.application", TRUE);
    if (!schema)
        return false;
    // The schema has no fixed path, so each program's settings live under one built from its id,
    // which must begin and end with a slash: "org.Example.App" gives
    // ".../application/org-example-app/".
    std::string path = "/org/gnome/desktop/notifications/application/";
    for (char c : app_id)
        path.push_back(c == '.' ? '-'
                                : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    path.push_back('/');
    GSettings* settings = g_settings_new_full(schema, nullptr, path.c_str());
    // Only "enable" turns the program's notifications off. "show-banners" off still lists them
    // in the desktop's notification list, so they are sent and recorded all the same.
    const bool blocked =
        g_settings_schema_has_key(schema, "enable") && !g_settings_get_boolean(settings, "enable");
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    return blocked;
}

std::string encode_toast_handle(const ToastHandle& handle) {
    return handle.bus_id + "/" + handle.server + "/" + std::to_string(handle.id);
}

// Splits at the first and the last slash. In "abc/:1.42/7" they stand at 3 and 9, giving "abc",
// ":1.42" and 7. Text with fewer than two slashes, or with an empty bus id or server, is refused.
std::optional<ToastHandle> decode_toast_handle(std::string_view text) {
    const auto first = text.find('/');
    const auto last = text.rfind('/');
    if (first == std::string_view::npos || first == last || first == 0 || last == first + 1)
        return std::nullopt;
    ToastHandle handle{std::string(text.substr(0, first)),
                       std::string(text.substr(first + 1, last - first - 1)), 0};
    const auto digits = text.substr(last + 1);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), handle.id);
    // The whole tail must be a number that fits 32 bits: "7x" stops early, "4294967296" overflows,
    // and 0 is no valid notification id. The empty handle that show() may answer has already
    // failed the slash test.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        handle.id == 0) {
        return std::nullopt;
    }
    return handle;
}

// Asks the bus for its own id and for the unique name that owns the notification service. The id
// is left at 0, so the result is good for comparing, or for show() to complete, but its encoded
// form would not decode.
std::optional<ToastHandle> Toasts::server_identity() {
    auto bus = session_bus();
    if (!bus)
        return std::nullopt;
    auto bus_id = call_for_text(bus.get(), "GetId", nullptr);
    auto server =
        call_for_text(bus.get(), "GetNameOwner", g_variant_new("(s)", notifications_name));
    if (!bus_id || !server)
        return std::nullopt;
    return ToastHandle{std::move(*bus_id), std::move(*server), 0};
}

PortResult<bool> Toasts::allowed() {
    if (!ensure_initialised())
        return false;
    char* name = nullptr;
    // Used as a reachability test; the name is requested only to be freed.
    const bool reachable = notify_get_server_info(&name, nullptr, nullptr, nullptr);
    g_free(name);
    return reachable && !desktop_blocks_notifications(desktop_entry_);
}

PortResult<bool> Toasts::actions_available() {
    if (!ensure_initialised())
        return false;
    return server_has("actions");
}

PortResult<std::string> Toasts::show(const Toast& toast) {
    if (!ensure_initialised())
        return std::unexpected("notifications are not available");
    // Escaped only for servers that read markup; the others would show the entities literally.
    const std::string body = server_has("body-markup") ? markup_escaped(toast.body) : toast.body;
    NotifyNotification* notification =
        notify_notification_new(toast.title.c_str(), body.c_str(), nullptr);
    notify_notification_set_app_name(notification, app_name_.c_str());
    notify_notification_set_hint_string(notification, "desktop-entry", desktop_entry_.c_str());
    // Without an argument there is nothing to hand back, so the toast gets no actions. "default"
    // is the click on the notification itself and "open" is the visible button. Each action owns a
    // separate ActionData, because libnotify frees them one by one through free_action.
    if (!toast.argument.empty() && server_has("actions")) {
        notify_notification_add_action(notification, "default", toast.button.c_str(), on_action,
                                       new ActionData{&on_activated_, toast.argument}, free_action);
        if (!toast.button.empty()) {
            notify_notification_add_action(notification, "open", toast.button.c_str(), on_action,
                                           new ActionData{&on_activated_, toast.argument},
                                           free_action);
        }
    }
    GError* raw = nullptr;
    if (!notify_notification_show(notification, &raw)) {
        GErrorPtr error(raw);
        // Not in open_ yet, so this is the only place that releases it.
        g_object_unref(notification);
        return std::unexpected(std::string("the notification was not shown: ") +
                               (error ? error->message : "unknown error"));
    }
    // Connected only once the toast is shown, so every entry of open_ has a handler that can
    // remove it.
    g_signal_connect(notification, "closed", G_CALLBACK(on_closed), this);
    open_.push_back(notification);
    gint id = 0;
    g_object_get(notification, "id", &id, nullptr);
    auto handle = server_identity();
    // The toast is already on screen, so a missing identity is not an error: the empty string says
    // there is no handle, while this run can still withdraw it through open_.
    if (!handle || id <= 0)
        return std::string();  // shown, but out of reach of a later run
    handle->id = static_cast<std::uint32_t>(id);
    return encode_toast_handle(*handle);
}

PortResult<> Toasts::withdraw(const std::vector<std::string>& handles) {
    if (open_.empty() && handles.empty())
        return {};
    if (!ensure_initialised())
        return std::unexpected("notifications are not available");
    // Notifications of earlier runs are closed by their id, but only on the server that showed
    // them: another server (or session) may have given the same number to someone else's.
    if (!handles.empty()) {
        // Read once for the whole batch. If it cannot be read, the handles are skipped and the
        // notifications in open_ are still tried.
        const auto running = server_identity();
        auto bus = session_bus();
        for (const auto& text : handles) {
            const auto handle = decode_toast_handle(text);
            if (!running || !bus || !handle || handle->bus_id != running->bus_id ||
                handle->server != running->server) {
                continue;
            }
            GError* raw = nullptr;
            // The result does not matter here: an error reply, such as for an id already closed,
            // counts as withdrawn. A handle may also name a notification in open_; if the loop
            // below is then refused, it goes through the unknown list.
            GVariant* reply = g_dbus_connection_call_sync(
                bus.get(), notifications_name, "/org/freedesktop/Notifications", notifications_name,
                "CloseNotification", g_variant_new("(u)", handle->id), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw);
            GErrorPtr error(raw);
            if (reply)
                g_variant_unref(reply);
        }
    }
    if (open_.empty())
        return {};
    // Closing may report "closed" at once, which edits the list.
    const std::vector<NotifyNotification*> shown = open_;
    // Those closed successfully stay in open_ until their "closed" report arrives; only refused
    // ones are collected here.
    std::vector<NotifyNotification*> unknown;
    for (NotifyNotification* notification : shown) {
        GError* raw = nullptr;
        if (!notify_notification_close(notification, &raw)) {
            GErrorPtr error(raw);
            unknown.push_back(notification);
        }
    }
    if (!unknown.empty()) {
        // The server refuses to close what it has already forgotten; that is only a failure
        // when the server itself is gone.
        char* name = nullptr;
        const bool reachable = notify_get_server_info(&name, nullptr, nullptr, nullptr);
        g_free(name);
        if (!reachable)
            return std::unexpected("the notification server cannot be reached");
        // On an unreachable server the references are kept instead, so a later withdraw can try
        // them again.
        for (NotifyNotification* notification : unknown)
            forget(notification);
    }
    return {};
}

}  // namespace talvor::fw::gtk
