// Following the status-notifier host on a private session bus: nobody, a watcher whose host
// registers and unregisters, a watcher already there at start, and the watcher going away.
#include "framework/gtk/tray_host.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/tests/saved_environment.hpp"

using namespace talvor::fw::gtk;

namespace {

// GTestDBus clears the bus variables and XDG_RUNTIME_DIR, which the other tests rely on.
struct SavedEnvironment : talvor::fw::testing::SavedEnvironment {
    SavedEnvironment()
        : talvor::fw::testing::SavedEnvironment({"DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                                 "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE",
                                                 "XDG_RUNTIME_DIR"}) {}
};

constexpr const char* watcher_xml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

// A stand-in watcher on its own connection, answering on a thread of its own as another process
// would (the watcher under test reads it synchronously when it starts).
struct FakeWatcher {
    GDBusConnection* bus;
    std::atomic<bool> host{false};
    std::atomic<bool> stop{false};
    GMainContext* context = g_main_context_new();
    std::thread thread;

    static GVariant* get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GError**, gpointer self) {
        return g_variant_new_boolean(static_cast<FakeWatcher*>(self)->host.load());
    }

    void publish() {
        std::promise<void> registered;
        thread = std::thread([this, &registered] {
            g_main_context_push_thread_default(context);
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
            static const GDBusInterfaceVTable vtable{nullptr, get, nullptr, {}};
            const guint object = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher",
                                                                   node->interfaces[0], &vtable,
                                                                   this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            registered.set_value();
            while (!stop.load())
                g_main_context_iteration(context, TRUE);
            g_dbus_connection_unregister_object(bus, object);
            g_main_context_pop_thread_default(context);
        });
        registered.get_future().wait();
        call_bus("RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u));
    }
    void withdraw() {
        call_bus("ReleaseName", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"));
        stop_thread();
    }
    void stop_thread() {
        if (!thread.joinable())
            return;
        stop.store(true);
        g_main_context_wakeup(context);
        thread.join();
    }
    // A failed assertion leaves before withdraw(): the thread still ends and is joined.
    ~FakeWatcher() {
        stop_thread();
        g_main_context_unref(context);
    }
    // On the watcher's own thread, as a watcher process changes its state and says so: an answer
    // read before the change has gone out before the signal, never after it.
    void set_host(bool present) {
        struct Change {
            FakeWatcher* fake;
            bool present;
            std::promise<void> done;
        } change{this, present, {}};
        auto done = change.done.get_future();
        g_main_context_invoke(
            context,
            +[](gpointer data) -> gboolean {
                auto* change = static_cast<Change*>(data);
                change->fake->host.store(change->present);
                g_dbus_connection_emit_signal(change->fake->bus, nullptr, "/StatusNotifierWatcher",
                                              "org.kde.StatusNotifierWatcher",
                                              change->present ? "StatusNotifierHostRegistered"
                                                              : "StatusNotifierHostUnregistered",
                                              nullptr, nullptr);
                change->done.set_value();
                return G_SOURCE_REMOVE;
            },
            &change);
        done.wait();
    }
    void call_bus(const char* method, GVariant* parameters) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }
};

GDBusConnection* connect(const char* address) {
    return g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

bool iterate_until(const std::function<bool()>& done) {
    // A bound for a hung bus only: the loop ends as soon as the condition holds, and a loaded
    // machine running sanitized builds has taken more than five seconds for these round trips.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE);
    return done();
}

}  // namespace

TEST(TrayHostWatcher, FollowsTheWatchersHostAndName) {
    SavedEnvironment environment;
    GTestDBus* dbus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(dbus);
    const char* address = g_test_dbus_get_bus_address(dbus);
    if (!address) {
        g_test_dbus_down(dbus);
        g_object_unref(dbus);
        GTEST_SKIP() << "no dbus-daemon to start a private bus";
    }
    {
        GDBusConnection* ours = connect(address);
        ASSERT_NE(ours, nullptr);
        FakeWatcher fake{connect(address)};
        ASSERT_NE(fake.bus, nullptr);

        std::vector<bool> changes;
        auto watcher = std::make_unique<TrayHostWatcher>(
            ours, [&](bool present) { changes.push_back(present); });
        EXPECT_FALSE(watcher->present());

        fake.publish();
        fake.set_host(true);
        ASSERT_TRUE(iterate_until([&] { return watcher->present(); }));
        fake.set_host(false);
        ASSERT_TRUE(iterate_until([&] { return !watcher->present(); }));
        fake.set_host(true);
        ASSERT_TRUE(iterate_until([&] { return watcher->present(); }));

        // Started while a host runs: known at once, before any signal.
        TrayHostWatcher second(ours, nullptr);
        EXPECT_TRUE(second.present());

        fake.withdraw();
        ASSERT_TRUE(iterate_until([&] { return !watcher->present(); }));
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.back(), false);
        for (std::size_t i = 1; i < changes.size(); ++i)
            EXPECT_NE(changes[i], changes[i - 1]) << "a change reported twice";

        watcher.reset();
        g_object_unref(fake.bus);
        g_object_unref(ours);
    }
    // Without a bus there is no host.
    EXPECT_FALSE(TrayHostWatcher(nullptr, nullptr).present());
    g_test_dbus_down(dbus);
    g_object_unref(dbus);
}
