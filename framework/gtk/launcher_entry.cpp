// The launcher count over D-Bus.
#include "framework/gtk/launcher_entry.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <utility>

namespace talvor::fw::gtk {

// Finds a session bus address and broadcasts the launcher count over a connection that
// LauncherEntry opens when first needed and then keeps. Each update carries the app URI and a
// property map, sent from an object path derived from that URI. Failing to connect counts as
// success, while failing to emit on an open connection is returned as an error.
std::optional<std::string> session_bus_address() {
    if (const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS"); set && *set)
        return std::string(set);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return std::nullopt;
    const auto socket = std::filesystem::path(runtime) / "bus";
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path answer false instead of throwing.
    if (!std::filesystem::is_socket(socket, ec))
        return std::nullopt;
    GCharPtr escaped(g_dbus_address_escape_value(socket.c_str()));
    return "unix:path=" + std::string(escaped.get());
}

std::string launcher_app_uri(std::string_view desktop_file_id) {
    return "application://" + std::string(desktop_file_id);
}

// The path hashes the member, not the moved-from parameter, so app_uri_ must stay declared before
// path_.
LauncherEntry::LauncherEntry(std::string app_uri, std::optional<std::string> bus_address)
    : app_uri_(std::move(app_uri)),
      address_(std::move(bus_address)),
      path_("/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(app_uri_.c_str()))) {}

PortResult<> LauncherEntry::set_count(std::optional<std::uint64_t> count) {
    // A closed connection is dropped here, so this same call tries to connect again.
    if (bus_ && g_dbus_connection_is_closed(bus_.get()))
        bus_.reset();
    if (!bus_) {
        if (!address_)
            return {};
        GError* raw = nullptr;
        bus_.reset(g_dbus_connection_new_for_address_sync(
            address_->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw));
        GErrorPtr error(raw);
        if (!bus_)
            return {};  // the bus is gone: no launcher is listening either
    }
    // The signal carries a signed 64-bit count, so larger values are clamped: 2^64 - 1 is sent as
    // 2^63 - 1. With nullopt the count is 0 and count-visible is false.
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<gint64>::max());
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(
        &properties, "{sv}", "count",
        g_variant_new_int64(static_cast<gint64>(std::min(count.value_or(0), largest))));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(count.has_value()));
    GError* raw = nullptr;
    // The null destination broadcasts the signal, and g_variant_new consumes the builder. Success
    // means the message was queued, not that a launcher received it.
    if (!g_dbus_connection_emit_signal(
            bus_.get(), nullptr, path_.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
            g_variant_new("(sa{sv})", app_uri_.c_str(), &properties), &raw)) {
        GErrorPtr error(raw);
        return std::unexpected(std::string("the launcher count was not sent: ") +
                               (error ? error->message : "unknown error"));
    }
    return {};
}

}  // namespace talvor::fw::gtk
