// The launcher count: the Update signal a launcher receives on a private session bus, and
// silence without a bus.
#include "framework/gtk/launcher_entry.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/tests/saved_environment.hpp"

using namespace talvor::fw::gtk;

namespace {

struct Update {
    std::string sender_path;
    std::string app_uri;
    std::optional<std::int64_t> count;
    std::optional<bool> visible;
};

void on_update(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
               GVariant* parameters, gpointer data) {
    Update update;
    update.sender_path = path;
    const gchar* uri = nullptr;
    GVariant* properties = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
    update.app_uri = uri;
    gint64 count = 0;
    if (g_variant_lookup(properties, "count", "x", &count))
        update.count = count;
    gboolean visible = FALSE;
    if (g_variant_lookup(properties, "count-visible", "b", &visible))
        update.visible = visible != FALSE;
    g_variant_unref(properties);
    static_cast<std::vector<Update>*>(data)->push_back(std::move(update));
}

// GTestDBus clears the display and bus variables and XDG_RUNTIME_DIR, which the other tests of
// this program rely on; they are put back afterwards.
struct SavedEnvironment : talvor::fw::testing::SavedEnvironment {
    SavedEnvironment()
        : talvor::fw::testing::SavedEnvironment({"DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                                 "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE",
                                                 "XDG_RUNTIME_DIR"}) {}
};

bool iterate_until(const std::vector<Update>& seen, std::size_t count) {
    // Only a bound for a hung bus: the loop ends as soon as the condition holds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.size() < count && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE);
    return seen.size() >= count;
}

}  // namespace

TEST(LauncherEntry, SendsTheCountALauncherListensFor) {
    SavedEnvironment environment;
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    const char* address = g_test_dbus_get_bus_address(bus);
    if (!address) {
        g_test_dbus_down(bus);
        g_object_unref(bus);
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    }
    std::vector<Update> seen;
    {
        GError* raw = nullptr;
        GDBusConnection* launcher = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw);
        ASSERT_NE(launcher, nullptr) << (raw ? raw->message : "");
        const guint subscription = g_dbus_connection_signal_subscribe(
            launcher, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, on_update, &seen, nullptr);
        // The subscription is in place once a round trip to the bus has been made.
        GVariant* id = g_dbus_connection_call_sync(
            launcher, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (id)
            g_variant_unref(id);

        {
            LauncherEntry entry(launcher_app_uri("com.talvor.desktop.desktop"), address);
            const std::optional<std::uint64_t> counts[] = {5, 0, std::nullopt, UINT64_MAX};
            for (const auto& count : counts)
                ASSERT_TRUE(entry.set_count(count));
            ASSERT_TRUE(iterate_until(seen, 4));

            for (const auto& update : seen) {
                EXPECT_EQ(update.app_uri, "application://com.talvor.desktop.desktop");
                EXPECT_EQ(update.sender_path, entry.object_path());
                EXPECT_TRUE(g_variant_is_object_path(update.sender_path.c_str()));
            }
            EXPECT_EQ(seen[0].count, 5);
            EXPECT_EQ(seen[0].visible, true);
            EXPECT_EQ(seen[1].count, 0);
            EXPECT_EQ(seen[1].visible, true);
            EXPECT_EQ(seen[2].visible, false);
            // Beyond what the signal's signed count can carry: the largest it can.
            EXPECT_EQ(seen[3].count, INT64_MAX);
            EXPECT_EQ(seen[3].visible, true);
        }
        g_dbus_connection_signal_unsubscribe(launcher, subscription);
        g_dbus_connection_close_sync(launcher, nullptr, nullptr);
        g_object_unref(launcher);
    }
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

TEST(LauncherEntry, WithoutASessionBusNothingIsSentAndNothingFails) {
    LauncherEntry none(launcher_app_uri("com.talvor.desktop.desktop"), std::nullopt);
    EXPECT_TRUE(none.set_count(3));
    EXPECT_TRUE(none.set_count(std::nullopt));
    // An address whose bus has gone away is no bus either.
    const auto gone = std::filesystem::temp_directory_path() / "talvor-no-such-bus";
    LauncherEntry stale(launcher_app_uri("com.talvor.desktop.desktop"),
                        "unix:path=" + gone.string());
    EXPECT_TRUE(stale.set_count(3));
}

TEST(LauncherEntry, SessionBusAddressNeverStartsABus) {
    SavedEnvironment environment;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);

    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/somewhere/bus", 1);
    EXPECT_EQ(session_bus_address(), "unix:path=/run/somewhere/bus");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(session_bus_address(), std::nullopt);  // the scratch runtime folder has no bus

    // A user bus socket in the runtime folder (a path with a space, escaped for the address).
    const auto dir = std::filesystem::path(runtime) / "with space";
    std::filesystem::create_directories(dir);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "bus").string();
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    EXPECT_EQ(session_bus_address(), "unix:path=" + std::string(runtime) + "/with%20space/bus");
    close(fd);
    std::filesystem::remove_all(dir);
}
