// Toast activation: the argument check, the queue of at most 64 distinct arguments, the
// announcement on the event loop, and the activator thread's start, time-out and stop.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "notifications/codes.hpp"
#include "notifications/notification_activation.hpp"
#include "notifications/tests/fixtures.hpp"

namespace talvor::notifications {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using testing::uuid;

TEST(ActivationArgument, OnlyTheTwoForms) {
    const std::string id = "0190A1B2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
    for (const std::string& good :
         {std::string("notifications"), "notification:" + id, "notification:" + uuid(3)}) {
        EXPECT_TRUE(is_activation_argument(good)) << good;
    }
    for (const std::string& bad :
         {std::string("notification:"), std::string("Notifications"), std::string("notifications "),
          std::string(""), "notification:" + id + " ", "notification:{" + id + "}",
          "Notification:" + id, std::string("notification:0190a1b2c3d47e5f8a9b0c1d2e3f4a5b"),
          "notification:" + id.substr(0, 35) + "g", "notifications:" + id}) {
        EXPECT_FALSE(is_activation_argument(bad)) << bad;
    }
}

class Activation : public ::testing::Test {
  protected:
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    ActivationState state;
};

TEST_F(Activation, QueueHoldsAtMost64DistinctArgumentsButEveryClickIsAnnounced) {
    std::vector<std::string> expected;
    for (unsigned n = 0; n < 65; ++n) {
        const std::string argument = "notification:" + uuid(n);
        if (n < 64)
            expected.push_back(argument);
        EXPECT_EQ(activate(host, state, argument), ActivationResult::ok);
    }
    EXPECT_EQ(activate(host, state, "notification:" + uuid(0)), ActivationResult::ok);
    EXPECT_EQ(host->run_posted(), 66u);
    EXPECT_EQ(host->windows_shown, 66);
    ASSERT_EQ(host->events.size(), 66u);
    EXPECT_EQ(host->events[0],
              (std::pair<std::string, fw::Json>{"native-notification-activation", nullptr}));
    // The window comes forward before the page hears of it.
    EXPECT_EQ(std::vector<std::string>(host->calls.begin(), host->calls.begin() + 2),
              (std::vector<std::string>{"show_main_window", "emit"}));

    EXPECT_EQ(take_activations(state), expected);
    EXPECT_TRUE(take_activations(state).empty());
}

TEST_F(Activation, DuplicateIsQueuedOnceInOrderOfActivation) {
    activate(host, state, "notifications");
    activate(host, state, "notification:" + uuid(1));
    activate(host, state, "notifications");
    host->run_posted();
    EXPECT_EQ(host->events.size(), 3u);
    EXPECT_EQ(take_activations(state),
              (std::vector<std::string>{"notifications", "notification:" + uuid(1)}));
}

TEST_F(Activation, MalformedArgumentLeavesNoTrace) {
    EXPECT_EQ(activate(host, state, "notification:x"), ActivationResult::invalid_argument);
    EXPECT_TRUE(host->posted.empty());
    EXPECT_TRUE(take_activations(state).empty());
}

TEST_F(Activation, PoisonedQueueOrClosedLoopFails) {
    host->post_accepted = false;
    EXPECT_EQ(activate(host, state, "notifications"), ActivationResult::failed);
    EXPECT_EQ(take_activations(state), std::vector<std::string>{"notifications"});  // kept

    host->post_accepted = true;
    state.pending().poison();
    EXPECT_EQ(activate(host, state, "notifications"), ActivationResult::failed);
    EXPECT_TRUE(host->posted.empty());
    EXPECT_TRUE(take_activations(state).empty());
}

// Waits for a condition the activator thread brings about.
template <class Predicate>
bool eventually(Predicate done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(1ms);
    return done();
}

TEST_F(Activation, StartInstallsTheHandlerAndStopRemovesIt) {
    ASSERT_TRUE(start_toast_activator(host, state).has_value());
    EXPECT_TRUE(state.registered().load());
    ASSERT_TRUE(host->has_handler());

    // A click reaches the queue through the installed handler.
    {
        std::lock_guard lock(host->handler_mutex);
        host->handler("notification:" + uuid(4));
        host->handler("bogus");
    }
    host->run_posted();
    EXPECT_EQ(take_activations(state), std::vector<std::string>{"notification:" + uuid(4)});

    stop_toast_activator(state);
    EXPECT_TRUE(eventually([&] { return !host->has_handler(); }));
    EXPECT_FALSE(state.registered().load());
    stop_toast_activator(state);  // a second stop does nothing
}

TEST_F(Activation, DroppingTheStateStopsTheThreadAndLeavesTheHandlerHarmless) {
    auto owned = std::make_unique<ActivationState>();
    ASSERT_TRUE(start_toast_activator(host, *owned).has_value());
    ActivationHandler kept;
    {
        std::lock_guard lock(host->handler_mutex);
        kept = host->handler;
    }
    owned.reset();  // as the application does with its managed states at shut-down
    EXPECT_TRUE(eventually([&] { return !host->has_handler(); }));
    kept("notifications");  // a click that was already on its way
    EXPECT_EQ(host->run_posted(), 1u);
}

TEST_F(Activation, StopWithoutStartDoesNothing) {
    stop_toast_activator(state);
    state.stop().poison();
    stop_toast_activator(state);
    EXPECT_FALSE(state.registered().load());
}

TEST_F(Activation, RegistrationFailureIsReported) {
    host->failing.insert("set_activation_handler");
    EXPECT_EQ(start_toast_activator(host, state).error(), codes::notification_failed);
    EXPECT_FALSE(state.registered().load());
}

TEST_F(Activation, PoisonedStopSlotFailsAndTheHandlerIsRemovedAgain) {
    state.stop().poison();
    EXPECT_EQ(start_toast_activator(host, state).error(), codes::notification_failed);
    EXPECT_TRUE(
        eventually([&] { return !host->has_handler() && host->handler_change_count() == 2; }));
    EXPECT_FALSE(state.registered().load());
}

// A host whose registration blocks until the test lets it go, like an activator thread that does
// not report in time.
class SlowHost : public FakeHost {
  public:
    fw::PortResult<> set_activation_handler(ActivationHandler h) override {
        if (h) {
            std::unique_lock lock(gate_mutex);
            gate.wait(lock, [&] { return open; });
        }
        return FakeHost::set_activation_handler(std::move(h));
    }
    void release() {
        {
            std::lock_guard lock(gate_mutex);
            open = true;
        }
        gate.notify_all();
    }
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool open = false;
};

TEST_F(Activation, LateRegistrationAfterTheWaitIsRevokedAtOnce) {
    auto slow = std::make_shared<SlowHost>();
    EXPECT_EQ(start_toast_activator(slow, state, 20ms).error(), codes::notification_failed);
    slow->release();
    EXPECT_TRUE(eventually([&] { return slow->handler_change_count() == 2; }));
    EXPECT_FALSE(slow->has_handler());
    EXPECT_FALSE(state.registered().load());
}

}  // namespace
}  // namespace talvor::notifications
