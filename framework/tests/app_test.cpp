// The application model on the headless port: managed state, threads, exit, window and tray
// events, single instance and deep links, and the facilities services reach through App.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "framework/app.hpp"
#include "framework/headless/harness.hpp"
#include "framework/tests/saved_environment.hpp"

namespace fw = talvor::fw;
using fw::headless::HeadlessDesktop;
using fw::headless::HeadlessHarness;
using namespace std::chrono_literals;

namespace {
// Drives the application model through HeadlessHarness: a test starts a program, lets its port
// play the desktop, pumps the loop and compares what the port and the callbacks recorded. Posted
// calls and events take effect while the loop is pumped, so most checks follow run_until_idle. The
// exit tests share a fixture whose page has already called a command, and they move the waits
// along with advance_clock. The single instance tests put several harnesses on one
// HeadlessDesktop, some on threads of their own, where the order of waiting, answering and pumping
// decides what is tested.
struct Counter {
    int value = 0;
};
// Left out of the builder, so that the first lookup of it fails; the test manages it later.
struct NeverManaged {};
}  // namespace

TEST(AppState, LookupByTypeAndBeforeManage) {
    fw::Builder builder;
    builder.manage<Counter>(Counter{5});
    HeadlessHarness h(std::move(builder));
    ASSERT_TRUE(h.start());
    auto& app = h.app();
    ASSERT_TRUE(app.state<Counter>().has_value());
    EXPECT_EQ((*app.state<Counter>())->value, 5);
    EXPECT_FALSE(app.manage<Counter>(Counter{9}));  // the first value stays
    EXPECT_EQ(app.try_state<Counter>()->value, 5);
    // The message spells out the full type name, so moving or renaming the struct changes the
    // expected text.
    EXPECT_EQ(app.state<NeverManaged>().error(),
              "state() called before manage() for (anonymous namespace)::NeverManaged");
    // Managing is still possible on a running program: the type whose lookup has just failed is
    // found from here on.
    EXPECT_TRUE(app.manage<NeverManaged>());
    EXPECT_TRUE(app.state<NeverManaged>().has_value());
}

// Three sources post in turn: this thread posts 0, another thread 1 to 50, then this thread 51,
// whose callback posts 99. The loop must run them in exactly that order.
TEST(AppThreads, PostsRunInOrderAndFailAfterTheLoopEnded) {
    HeadlessHarness h;
    ASSERT_TRUE(h.start());
    auto& app = h.app();
    std::vector<int> order;
    std::mutex order_mutex;
    ASSERT_TRUE(app.post_to_ui([&] { order.push_back(0); }));
    // This thread only queues. The callbacks run later, when the test pumps the loop.
    std::thread other([&] {
        for (int i = 1; i <= 50; ++i)
            (void)app.post_to_ui([&, i] {
                std::lock_guard lock(order_mutex);
                order.push_back(i);
            });
    });
    // Joined before the next post, so that 1 to 50 are all queued ahead of 51. Without the join 51
    // could land among them.
    other.join();
    (void)app.post_to_ui([&] {
        // Posted from the loop itself: runs after what is already queued.
        (void)app.post_to_ui([&] { order.push_back(99); });
        // Comes after the nested post in the code but before 99 in the result, which shows that a
        // post made on the loop is queued and not run on the spot.
        order.push_back(51);
    });
    h.run_until_idle();
    // 0 to 51 make 52 entries, and 99 is the 53rd.
    ASSERT_EQ(order.size(), 53u);
    for (int i = 0; i <= 51; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(order.back(), 99);

    app.exit(3);
    h.run_until_idle();
    EXPECT_EQ(h.exit_status(), 3);
    bool ran = false;
    // The exit has ended the loop, so the post reports an error and its callback is dropped;
    // pumping again below must not run it.
    auto late = app.post_to_ui([&] { ran = true; });
    EXPECT_EQ(late.error(), "the event loop is not running");
    h.run_until_idle();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(app.emit("x", 1).has_value());
}

TEST(AppThreads, WindowCallsFromTasksAreCarriedToTheLoop) {
    HeadlessHarness h;
    ASSERT_TRUE(h.start());
    auto window = h.app().window("main");
    ASSERT_TRUE(window);
    // Written by the worker and polled by this thread, hence atomic. The plain result beside it is
    // written before done is set and read after done is seen, so it needs no lock.
    std::atomic<bool> done = false;
    std::expected<bool, std::string> visible;
    // Runs on a pool thread, where both window calls have to be carried to the loop and waited
    // for. This thread must therefore keep pumping.
    ASSERT_TRUE(h.app().spawn([&] {
        (void)window->show();
        visible = window->is_visible();
        done = true;
    }));
    // Pumps the loop while it polls. Merely sleeping until done would leave the worker's show()
    // unanswered.
    ASSERT_TRUE(h.run_until([&] { return done.load(); }));
    // Holds only if the call succeeded and its value is true; an error would not compare equal.
    EXPECT_EQ(visible, true);
    EXPECT_TRUE(h.port().window("main")->visible);
}

TEST(AppThreads, WindowCallWaitingWhenTheLoopEndsFailsInsteadOfHanging) {
    HeadlessHarness h;
    ASSERT_TRUE(h.start());
    auto window = *h.app().window("main");
    std::atomic<bool> done = false;
    std::expected<void, std::string> shown;
    // Nothing pumps the loop in this test, so show() stays blocked in this thread until the queue
    // is dropped.
    std::thread worker([&] {
        shown = window.show();
        done = true;
    });
    // Waits until the call is really in the queue. If the loop were ended earlier, show() could be
    // refused at the start and the waiting case would go untested.
    while (h.port().queued() == 0)
        std::this_thread::yield();
    // Quits first, then throws the queue away with the call still in it. Dropping the call has to
    // answer its waiter, or the join below would never return.
    h.port().quit_event_loop(0);
    h.port().drop_queue();
    worker.join();
    EXPECT_EQ(shown.error(), "the event loop is not running");
}

// Follows one exit from request to clean-up: the run callback is told while the tray still exists,
// and only afterwards is the tray removed.
TEST(AppExit, RunEventsCleanUpAndStatus) {
    std::vector<std::string> seen;
    fw::Builder builder;
    builder.setup([](fw::App& app) -> std::expected<void, std::string> {
        fw::TrayIconSpec spec{"talvor", *app.default_window_icon(), "Talvor",
                              "",       {{"open", "Open Talvor"}},  nullptr};
        auto tray = app.create_tray(std::move(spec));
        if (!tray)
            return std::unexpected(tray.error());
        // An empty expected is success; an error returned here would make the start fail.
        return {};
    });
    HeadlessHarness h(std::move(builder));
    ASSERT_TRUE(h.start([&](fw::App& app, const fw::RunEvent& event) {
        // The -1 used below stands for an event without a status, so it cannot be taken for the 0
        // expected here.
        if (event.kind == fw::RunEvent::Kind::exit_requested) {
            // The tray is still there while the program saves its state.
            seen.push_back("exit_requested:" + std::to_string(event.status.value_or(-1)) +
                           (app.tray_by_id("talvor") ? ":tray" : ":no-tray"));
        } else if (event.kind == fw::RunEvent::Kind::ready) {
            seen.push_back("ready");
        }
    }));
    // The first status is kept: both requests are made before the loop is pumped, and still one
    // event with 0 is heard, not 7.
    h.app().exit(0);
    h.app().exit(7);  // a second request changes nothing
    h.run_until_idle();
    EXPECT_EQ(seen, (std::vector<std::string>{"ready", "exit_requested:0:tray"}));
    EXPECT_EQ(h.exit_status(), 0);
    EXPECT_TRUE(h.port().tray("talvor")->removed);
    EXPECT_FALSE(h.app().tray_by_id("talvor"));
}

TEST(AppExit, EndOfAnAutomationSessionEndsTheProgramThroughItsExit) {
    std::vector<fw::RunEvent::Kind> kinds;
    HeadlessHarness h;
    ASSERT_TRUE(h.start([&](fw::App&, const fw::RunEvent& event) { kinds.push_back(event.kind); }));
    // Called twice before the loop is pumped; the list below must hold a single exit_requested.
    h.port().end_automation();
    h.port().end_automation();  // the driver's close and its going away both say so
    h.run_until_idle();
    EXPECT_EQ(kinds, (std::vector{fw::RunEvent::Kind::ready, fw::RunEvent::Kind::exit_requested}));
    EXPECT_EQ(h.exit_status(), 0);
}

TEST(AppExit, ExitThatCannotReachTheLoopEndsAtOnce) {
    HeadlessHarness h;
    ASSERT_TRUE(h.start());
    // Ends the loop with status 1 before the program asks to exit. The request with 4 can then no
    // longer be posted, so the port is told to terminate with 4 directly, without a turn of the
    // loop.
    h.port().quit_event_loop(1);
    h.app().exit(4);
    EXPECT_EQ(h.port().terminated_status(), 4);
}

TEST(AppExit, RunReturnsTheStatusAfterAnExitFromATask) {
    // Uses the port without the harness, because run() itself pumps the loop on this thread until
    // the exit.
    auto port = std::make_shared<fw::headless::HeadlessPort>();
    std::vector<fw::RunEvent::Kind> kinds;
    fw::Builder builder;
    builder.setup([](fw::App& app) -> std::expected<void, std::string> {
        (void)app.spawn([app] { app.exit(5); });
        return {};
    });
    auto app = builder.build(HeadlessHarness::test_context(), port);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->run([&](fw::App&, const fw::RunEvent& e) { kinds.push_back(e.kind); }), 5);
    // run() reports a last event, exit, when it is done. The automation test above, which pumps
    // the harness instead, sees the list stop at exit_requested.
    EXPECT_EQ(kinds, (std::vector{fw::RunEvent::Kind::ready, fw::RunEvent::Kind::exit_requested,
                                  fw::RunEvent::Kind::exit}));
}

namespace {

// A started program whose main page answers commands, recording the run events it sees.
struct Exiting {
    HeadlessHarness h;
    // Stays empty while an exit is waiting for the page: exit_started is not noted here, only in
    // the flag below. Tests use that to tell a waiting exit from a finished one.
    std::vector<std::string> seen;

    // Whether the main window was on screen when the run callback heard the exit had started.
    std::optional<bool> shown_at_start;

    // One answered command is what makes the program wait for this page at an exit. With
    // page_calls false the page has never called, and an exit goes ahead without it.
    explicit Exiting(bool page_calls = true) {
        EXPECT_TRUE(h.start([this](fw::App& app, const fw::RunEvent& event) {
            if (event.kind == fw::RunEvent::Kind::exit_started)
                shown_at_start = app.window("main")->is_visible().value_or(false);
            // Heard at the end of the wait, not when the exit is asked for.
            if (event.kind == fw::RunEvent::Kind::exit_requested)
                seen.push_back("exit_requested:" + std::to_string(event.status.value_or(-1)));
            if (event.kind == fw::RunEvent::Kind::tray_host_changed)
                seen.push_back(event.tray_host ? "tray host came" : "tray host went");
        }));
        if (page_calls) {
            EXPECT_TRUE(h.call("plugin:app|version").has_value());
        }
    }
    // The exit status has a value only once the program has ended.
    bool ended() const { return h.exit_status().has_value(); }
};

}  // namespace

// Runs the same course for each way a wait can end: ask, check that the page was told, do
// something that must not end the wait, then do the thing that must.
TEST(AppExit, AnExitWaitsUntilThePageHasSavedOrIsGoneOrTheWaitIsOver) {
    using Reason = fw::ExitReason;
    struct Case {
        const char* name;
        Reason reason;
        // May be null, and is then skipped; ending is called without a check, so each case has to
        // give one.
        std::function<void(Exiting&)> meanwhile;  // while the program waits
        std::function<void(Exiting&)> ending;     // what ends the wait
        const char* farewell;
    };
    // The page's word that it has saved, sent as an ordinary command that answers null.
    const auto page_ready = [](Exiting& e) {
        EXPECT_EQ(e.h.call("plugin:webview|exit_ready"), fw::Json(nullptr));
    };
    const std::vector<Case> cases{
        {"Quit, and the page has saved", Reason::quit,
         [](Exiting& e) {
             // Quit again, from the tray or the menu, changes nothing.
             e.h.app().request_exit(Reason::quit);
         },
         page_ready, "leaving"},
        {"a signal, and the page has saved", Reason::signal, nullptr, page_ready, "leaving"},
        {"the session ends, and the page has saved", Reason::session, nullptr, page_ready,
         "session ready"},
        {"a signal, and the page process ends", Reason::signal, nullptr,
         [](Exiting& e) { e.h.port().end_page("main"); }, "leaving"},
        {"a signal, and the same one again a second later (a second Ctrl+C)", Reason::signal,
         nullptr,
         [](Exiting& e) {
             // A full second makes the same signal count as a repeat. The test of one end, further
             // down, sends it after 999 ms and the program goes on waiting.
             e.h.port().advance_clock(1s);
             e.h.port().request_end(Reason::signal);
         },
         "leaving"},
        {"the session ends, and the manager says stop", Reason::session, nullptr,
         [](Exiting& e) { e.h.port().session_stop(); }, "session ready"},
        {"Quit, and a page that never answers", Reason::quit,
         [](Exiting& e) { e.h.port().advance_clock(fw::exit_idle_limit - 1ms); },
         // The command served below was the page's last sign of life.
         [](Exiting& e) { e.h.port().advance_clock(fw::exit_idle_limit); }, "leaving"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exiting e;
        // Quit is asked for through the app, while signals and the session's end arrive from the
        // desktop through the port.
        if (c.reason == Reason::quit)
            e.h.app().request_exit(c.reason);
        else
            e.h.port().request_end(c.reason);
        e.h.run_until_idle();
        // Told once, to the main window only, with the reason's name as payload.
        EXPECT_EQ(e.h.emitted("talvor://exit-requested"),
                  (std::vector<fw::headless::EmittedEvent>{
                      {"main",
                       "talvor://exit-requested",
                       {{"reason", std::string(fw::exit_reason_name(c.reason))}}}}));
        if (c.meanwhile) {
            c.meanwhile(e);
            e.h.run_until_idle();
        }
        EXPECT_FALSE(e.ended()) << "ended before the page had saved";
        // The run callback has not heard exit_requested yet: it comes when the page's wait is
        // over.
        EXPECT_TRUE(e.seen.empty());
        // Commands are still served meanwhile: the page saves through them.
        EXPECT_TRUE(e.h.call("plugin:app|version").has_value());

        // For the silent page the limit was 1 ms from its end, and the call just above started the
        // count afresh. That is why its ending has to advance by the whole limit.
        c.ending(e);
        e.h.run_until_idle();
        EXPECT_EQ(e.h.exit_status(), 0);
        EXPECT_EQ(e.seen, (std::vector<std::string>{"exit_requested:0"}));
        // The farewell is "session ready" for a session's end and "leaving" for Quit and signals,
        // however the wait itself came to its end.
        EXPECT_EQ(e.h.port().farewell(), c.farewell);
        // The second Quit, signal or stop has not told the page again.
        EXPECT_EQ(e.h.emitted("talvor://exit-requested").size(), 1u);
        // Matters for the case whose page process ends: during an exit it must not be loaded
        // again.
        EXPECT_EQ(e.h.port().window("main")->page_reloads, 0u);
    }
}

// A log-out signals every process of the session at once (systemd: SIGTERM and SIGHUP), the
// terminal that started the program hangs up as it dies, and a session manager may end the
// session beside them: all of these are one end, and the page still saves.
TEST(AppExit, TheRequestsOfOneEndAreOneRequest) {
    using Reason = fw::ExitReason;
    struct Case {
        const char* name;
        Reason first;
        std::function<void(Exiting&)> then;
        // The signal sent with the first request. Entries that leave it out get SIGTERM, so a
        // later SIGTERM in such a case is the same signal again and a SIGHUP is another one.
        int first_signal = SIGTERM;
    };
    const std::vector<Case> cases{
        {"SIGTERM and SIGHUP together", Reason::signal,
         [](Exiting& e) { e.h.port().request_end(Reason::signal, SIGHUP); }},
        {"SIGHUP, then SIGTERM and SIGINT", Reason::signal,
         [](Exiting& e) {
             // SIGHUP came first, so neither of the two that follow is a repeat, whatever the time
             // between them.
             e.h.port().advance_clock(900ms);
             e.h.port().request_end(Reason::signal, SIGTERM);
             e.h.port().request_end(Reason::signal, SIGINT);
         },
         SIGHUP},
        {"a terminal's hang-up long after the log-out's SIGTERM", Reason::signal,
         [](Exiting& e) {
             // Well over a second, yet still no repeat, because the signal is a different one.
             // Both the same signal and the time are needed to end at once.
             e.h.port().advance_clock(2s);
             e.h.port().request_end(Reason::signal, SIGHUP);
         }},
        {"the same signal twice at once (to the process and to its group)", Reason::signal,
         [](Exiting& e) {
             // The same signal, 1 ms short of the second from which it counts as a repeat.
             e.h.port().advance_clock(999ms);
             e.h.port().request_end(Reason::signal, SIGTERM);
         }},
        {"the session's end beside a signal", Reason::signal,
         [](Exiting& e) { e.h.port().request_end(Reason::session); }},
        {"a signal beside the session's end", Reason::session,
         [](Exiting& e) { e.h.port().request_end(Reason::signal, SIGTERM); }},
        {"a signal after Quit", Reason::quit,
         [](Exiting& e) { e.h.port().request_end(Reason::signal, SIGTERM); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exiting e;
        if (c.first == Reason::quit)
            e.h.app().request_exit(Reason::quit);
        else
            e.h.port().request_end(c.first, c.first_signal);
        e.h.run_until_idle();
        c.then(e);
        e.h.run_until_idle();
        // The page has not answered yet, so whatever came second must neither have ended the
        // program nor, as the next check shows, have told the page twice.
        EXPECT_FALSE(e.ended()) << "ended before the page had saved";
        EXPECT_EQ(e.h.emitted("talvor://exit-requested").size(), 1u);
        EXPECT_EQ(e.h.call("plugin:webview|exit_ready"), fw::Json(nullptr));
        e.h.run_until_idle();
        EXPECT_EQ(e.h.exit_status(), 0);
        EXPECT_EQ(e.seen, (std::vector<std::string>{"exit_requested:0"}));
    }
}

// A second Ctrl+C, or kill sent again, is someone who will not wait: the program ends at once.
TEST(AppExit, OnlyADeliberateRepeatEndsAtOnce) {
    using Reason = fw::ExitReason;
    // Each signal in turn is sent at 0 ms and again at 2000 ms, with another one at 500 ms between
    // them.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Exiting e;
        e.h.port().request_end(Reason::signal, signal);
        e.h.run_until_idle();
        // Another signal of the same end first: the repeat still counts from the first.
        e.h.port().advance_clock(500ms);
        // Picks a signal that differs from the one under test: SIGTERM when that is SIGHUP, SIGHUP
        // otherwise.
        e.h.port().request_end(Reason::signal, signal == SIGHUP ? SIGTERM : SIGHUP);
        e.h.run_until_idle();
        // 500 ms and 1500 ms make 2000 ms since the first arrival, past the second that a repeat
        // needs.
        e.h.port().advance_clock(1500ms);
        e.h.port().request_end(Reason::signal, signal);
        e.h.run_until_idle();
        // No exit_ready was sent, so the repeat alone has ended the program.
        EXPECT_EQ(e.h.exit_status(), 0);
    }
    {
        // Counted from the signal's first arrival, not its last: kill sent every 0.6 s is
        // someone who does not wait.
        SCOPED_TRACE("the same signal three times, 0.6 s apart");
        Exiting e;
        // Arrivals at 0, 600 and 1200 ms. The second is too early; the third is 1200 ms after the
        // first and ends the program, though only 600 ms after the one before it.
        for (int i = 0; i < 3; ++i) {
            if (i)
                e.h.port().advance_clock(600ms);
            e.h.port().request_end(Reason::signal, SIGTERM);
            e.h.run_until_idle();
            EXPECT_EQ(e.ended(), i == 2);
        }
    }
    {
        SCOPED_TRACE("the session manager's stop, after a signal");
        Exiting e;
        e.h.port().request_end(Reason::signal, SIGTERM);
        e.h.run_until_idle();
        // The manager's stop ends a waiting exit at once. A request for the session's end beside a
        // signal, as in the test before, only joins the exit.
        e.h.port().session_stop();
        e.h.run_until_idle();
        EXPECT_EQ(e.h.exit_status(), 0);
    }
}

// The session manager may say stop without asking first: the program ends as at the end of the
// session, its page saving within the session's while, or without it when the page is silent.
TEST(AppExit, TheSessionManagersStopAloneEndsTheProgram) {
    for (const bool page_answers : {true, false}) {
        SCOPED_TRACE(page_answers ? "the page saves" : "the page is silent");
        Exiting e;
        // No exit is under way here, so the stop begins one and the page is still told and given
        // time to save.
        e.h.port().session_stop();
        e.h.run_until_idle();
        EXPECT_EQ(e.h.emitted("talvor://exit-requested").size(), 1u);
        if (page_answers) {
            EXPECT_EQ(e.h.call("plugin:webview|exit_ready"), fw::Json(nullptr));
        } else {
            // The page never answers in this round, and the idle limit ends the wait in its place.
            e.h.port().advance_clock(fw::exit_idle_limit);
        }
        e.h.run_until_idle();
        EXPECT_EQ(e.h.exit_status(), 0);
    }
}

// The program ends without waiting for its page (an update takes over, the driver of a test
// session is gone): a page process that ends meanwhile is not loaded again, and brings up no
// window or message of its own.
TEST(AppExit, APageThatEndsWhileTheProgramEndsStaysGone) {
    Exiting e;
    // Not pumped before the exit on the next line, so the page's end and the program's end meet in
    // the same turn of the loop.
    e.h.port().end_page("main");
    // exit() does not wait for the page, unlike request_exit(): no exit_ready is sent in this
    // test.
    e.h.app().exit(0);
    e.h.run_until_idle();
    EXPECT_EQ(e.h.exit_status(), 0);
    const auto window = e.h.port().window("main");
    EXPECT_EQ(window->page_reloads, 0u);
    EXPECT_FALSE(window->page_stopped);
    EXPECT_FALSE(window->visible);
}

TEST(AppExit, ThePageHearsOfTheExitOnlyOnceEveryKeyTheWindowTookHasReachedIt) {
    Exiting e;
    // While this is set the page is not told of the exit, because keys that the window has taken
    // are still on their way to it.
    e.h.port().update_window("main", [](auto& w) { w.input_on_its_way = true; });
    e.h.port().request_end(fw::ExitReason::signal);
    e.h.run_until_idle();
    EXPECT_TRUE(e.h.emitted("talvor://exit-requested").empty());
    e.h.port().advance_clock(1s);
    e.h.run_until_idle();
    // Lets the held event out. It is expected straight away, with no turn of the loop in between.
    e.h.port().input_reached_page("main");
    ASSERT_EQ(e.h.emitted("talvor://exit-requested").size(), 1u);
    EXPECT_FALSE(e.ended());
    // The page's silence is counted from the request, not from the delivery.
    e.h.port().advance_clock(fw::exit_idle_limit - 1s);
    e.h.run_until_idle();
    // 1 s passed before the delivery and the limit less 1 s after it, which makes the whole limit
    // since the request.
    EXPECT_EQ(e.h.exit_status(), 0);
}

// Ctrl+Q typed behind keys the page has not taken yet: the page hears of it at once, and the
// quit it then asks for takes the window away at once, while the end still waits for those keys.
TEST(AppExit, CtrlQReachesThePageAheadOfTheKeysBeforeItAndItsQuitHidesTheWindowAtOnce) {
    Exiting e;
    // Windows start hidden, so this one is shown first; otherwise the check that Quit hides it
    // would prove nothing.
    e.h.port().update_window("main", [](auto& w) {
        w.visible = true;
        w.input_on_its_way = true;
    });
    // Its event is not held back by the input on its way, unlike the exit event below.
    e.h.port().press_quit_keys("main");
    e.h.run_until_idle();
    const auto told = e.h.emitted("talvor://quit-keys");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].window, "main");
    EXPECT_EQ(told[0].payload, fw::Json(nullptr));
    EXPECT_TRUE(e.h.port().window("main")->visible) << "the keys alone end nothing";

    e.h.app().request_exit(fw::ExitReason::quit);
    e.h.run_until_idle();
    EXPECT_FALSE(e.h.port().window("main")->visible);
    // Hiding the window and telling the page are separate steps: the window has gone, but the page
    // is not told until its keys have arrived.
    EXPECT_TRUE(e.h.emitted("talvor://exit-requested").empty());
    e.h.port().input_reached_page("main");
    EXPECT_EQ(e.h.emitted("talvor://exit-requested").size(), 1u);
    // Having been told, the page still has to answer; the arrival of the keys alone does not end
    // the program.
    EXPECT_EQ(e.h.call("plugin:webview|exit_ready"), fw::Json(nullptr));
    e.h.run_until_idle();
    EXPECT_EQ(e.h.exit_status(), 0);
}

TEST(AppExit, TheWindowsGoAtOnceWhileThePageSaves) {
    Exiting e;
    // Shown first, so that the run callback can find it visible and the exit can be seen to hide
    // it.
    e.h.port().update_window("main", [](auto& w) { w.visible = true; });
    ASSERT_TRUE(e.h.app().create_tray(fw::TrayIconSpec{
        "talvor", *e.h.app().default_window_icon(), "Talvor", "", {{"open", "Open"}}, nullptr}));
    e.h.app().request_exit(fw::ExitReason::quit);
    e.h.run_until_idle();
    // The run callback hears of it while the window is still where the person left it.
    EXPECT_EQ(e.shown_at_start, true);
    // Nothing brings a window back while the page saves.
    EXPECT_TRUE(e.h.port().tray("talvor")->removed);
    // Window and tray are gone while the program still runs, as the next check shows; the page
    // saves behind a hidden window.
    EXPECT_FALSE(e.h.port().window("main")->visible);
    EXPECT_FALSE(e.ended());
    EXPECT_EQ(e.h.call("plugin:webview|exit_ready"), fw::Json(nullptr));
    e.h.run_until_idle();
    EXPECT_EQ(e.h.exit_status(), 0);
}

// Crosses each kind of progress with each set of reasons. Progress restarts the idle count, but
// the bound belongs to the exit as a whole and is not moved by it.
TEST(AppExit, APageThatMakesProgressIsWaitedForUpToTheReasonsBound) {
    using Reason = fw::ExitReason;
    struct Case {
        const char* name;
        std::function<void(Exiting&)> progress;  // what the page does every second
    };
    const std::vector<Case> cases{
        {"it takes the keys on their way to it",
         [](Exiting& e) { e.h.port().page_takes_input("main"); }},
        {"it calls commands (it writes its drafts)",
         [](Exiting& e) { EXPECT_TRUE(e.h.call("plugin:app|version").has_value()); }},
    };
    // What the person is promised: 20 s after Quit or a signal, a minute at a session's end
    // (whose manager gives its programs that long), also when a signal came first.
    const std::vector<std::pair<std::vector<Reason>, std::chrono::milliseconds>> ends{
        {{Reason::quit}, 20s},
        {{Reason::signal}, 20s},
        {{Reason::session}, 60s},
        {{Reason::signal, Reason::session}, 60s},
    };
    for (const auto& c : cases) {
        for (const auto& [reasons, bound] : ends) {
            std::string trace = c.name;
            for (const auto reason : reasons)
                trace += ", " + std::string(fw::exit_reason_name(reason));
            SCOPED_TRACE(trace);
            Exiting e;
            // All reasons of an entry are sent before the loop is pumped. For a signal followed by
            // the session's end, the longer bound of 60 s must hold and not the signal's 20 s.
            for (const auto reason : reasons) {
                if (reason == Reason::quit)
                    e.h.app().request_exit(reason);
                else
                    e.h.port().request_end(reason);
            }
            e.h.run_until_idle();
            // Keeps the test meaningful: were the bound close to the idle limit, outlasting the
            // loop below would not show that progress counts.
            ASSERT_GT(bound, 2 * fw::exit_idle_limit);
            // Busy for much longer than the page may stay silent: still waited for.
            for (auto waited = 0ms; waited + 1s < bound; waited += 1s) {
                // With a bound of 20 s this runs for waited = 0 to 18 s, 19 rounds that leave the
                // clock at 19 s with the program still waiting. With 60 s it is 59 rounds.
                c.progress(e);
                e.h.run_until_idle();
                e.h.port().advance_clock(1s);
                e.h.run_until_idle();
                ASSERT_FALSE(e.ended()) << "ended after " << waited.count() << " ms of progress";
            }
            // ...but never past the bound.
            c.progress(e);
            // Delivers the progress before the last second passes, so that the page is not silent
            // when the clock reaches the bound and only the bound can be what ends the program.
            e.h.run_until_idle();
            e.h.port().advance_clock(1s);
            e.h.run_until_idle();
            EXPECT_EQ(e.h.exit_status(), 0);
        }
    }
}

TEST(AppExit, APageThatFallsSilentIsGivenUpOnAfterTheIdleLimit) {
    Exiting e;
    e.h.port().request_end(fw::ExitReason::signal);
    e.h.run_until_idle();
    // The limit counts anew from the progress made after these 2 s, so the program ends at 2 s
    // plus the limit, measured from the request.
    e.h.port().advance_clock(2s);
    e.h.port().page_takes_input("main");
    e.h.run_until_idle();
    // Silent since the progress: the limit counts from it, not from the request.
    e.h.port().advance_clock(fw::exit_idle_limit - 1ms);
    e.h.run_until_idle();
    // 1 ms of the limit is left. The next advance uses it up.
    EXPECT_FALSE(e.ended());
    e.h.port().advance_clock(1ms);
    e.h.run_until_idle();
    EXPECT_EQ(e.h.exit_status(), 0);
    EXPECT_EQ(e.seen, (std::vector<std::string>{"exit_requested:0"}));
}

TEST(AppExit, QuitKeysThePageDidNotTakeEndTheProgramOnceThePageHadItsTurn) {
    {
        SCOPED_TRACE("the page only was slow: it saves and says so");
        Exiting e;
        // The port reports the choice for quit keys that had no answer. It starts an ordinary
        // exit, which still tells the page and waits for it.
        e.h.port().choose("main", fw::PageChoice::quit_unanswered);
        e.h.run_until_idle();
        ASSERT_EQ(e.h.emitted("talvor://exit-requested").size(), 1u);
        EXPECT_FALSE(e.ended());
        EXPECT_EQ(e.h.call("plugin:webview|exit_ready"), fw::Json(nullptr));
        e.h.run_until_idle();
        EXPECT_EQ(e.h.exit_status(), 0);
    }
    {
        SCOPED_TRACE("the page is stopped: the program ends after the idle limit");
        Exiting e;
        // The input never arrives in this case, so the page is not told at all. The idle limit
        // runs from the request all the same and ends the wait.
        e.h.port().update_window("main", [](auto& w) { w.input_on_its_way = true; });
        e.h.port().choose("main", fw::PageChoice::quit_unanswered);
        e.h.run_until_idle();
        e.h.port().advance_clock(fw::exit_idle_limit);
        e.h.run_until_idle();
        EXPECT_EQ(e.h.exit_status(), 0);
    }
}

TEST(AppExit, NoPageThatCouldAnswerHoldsTheExit) {
    {
        SCOPED_TRACE("a page that has not called yet");
        // A page without a single command call gives no sign that it could answer, so the exit
        // neither tells it nor waits.
        Exiting e(false);
        e.h.port().request_end(fw::ExitReason::signal);
        e.h.run_until_idle();
        EXPECT_EQ(e.h.exit_status(), 0);
        EXPECT_TRUE(e.h.emitted("talvor://exit-requested").empty());
    }
    {
        SCOPED_TRACE("a page whose process ended");
        Exiting e;
        e.h.port().end_page("main");
        // Pumped before the Quit, so that the program already knows the page has gone when the
        // exit begins.
        e.h.run_until_idle();
        e.h.app().request_exit(fw::ExitReason::quit);
        e.h.run_until_idle();
        EXPECT_EQ(e.h.exit_status(), 0);
        EXPECT_TRUE(e.h.emitted("talvor://exit-requested").empty());
    }
    {
        SCOPED_TRACE("Quit on the window's own message while an exit waits");
        Exiting e;
        e.h.app().request_exit(fw::ExitReason::quit);
        e.h.run_until_idle();
        // This choice ends an exit that is already waiting; the page never says that it is ready.
        e.h.port().choose("main", fw::PageChoice::quit);
        e.h.run_until_idle();
        EXPECT_EQ(e.h.exit_status(), 0);
    }
    {
        SCOPED_TRACE("a page that says it has saved when no exit was asked for");
        Exiting e;
        // Answered with null like any other time, but with no exit under way it must change
        // nothing, now or later in this run.
        EXPECT_EQ(e.h.call("plugin:webview|exit_ready"), fw::Json(nullptr));
        e.h.run_until_idle();
        EXPECT_FALSE(e.ended());
    }
}

TEST(AppStart, SetupErrorIsReported) {
    fw::Builder builder;
    builder.setup([](fw::App&) -> std::expected<void, std::string> {
        return std::unexpected("Missing app icon");
    });
    HeadlessHarness h(std::move(builder));
    // The hook's text is passed on behind a fixed prefix, so the start tells which step failed.
    EXPECT_EQ(h.start().error(), "Failed to setup app: Missing app icon");
}

TEST(AppStart, WindowIsCreatedFromTheEntryBeforeTheHook) {
    bool existed = false;
    fw::Builder builder;
    builder.setup([&](fw::App& app) -> std::expected<void, std::string> {
        // Looks the window up inside the setup hook, which can find it only if it was created
        // before the hook ran.
        existed = app.window("main").has_value();
        return {};
    });
    HeadlessHarness h(std::move(builder));
    ASSERT_TRUE(h.start());
    EXPECT_TRUE(existed);
    auto main = h.port().window("main");
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->visible);
    // Nothing in this test sets a size or an address, so both come from the harness's own context.
    EXPECT_EQ(main->inner_size, (fw::PhysicalSize{1100, 750}));
    EXPECT_EQ(main->calls.front(), "create:talvor://localhost/index.html");
    // The runtime script has to be the first one given to the page, so that later scripts find the
    // bridge in place.
    EXPECT_NE(main->scripts.front().find("__TALVOR__"), std::string::npos);
}

TEST(AppWindowEvents, CloseRequestedCanBeTurnedIntoHide) {
    fw::Builder builder;
    // Decides before the window goes: prevent_close() keeps it alive, and hiding it is the
    // handler's own addition.
    builder.on_window_event([](fw::Window& window, fw::WindowEvent& event) {
        if (event.kind == fw::WindowEvent::Kind::close_requested) {
            event.prevent_close();
            (void)window.hide();
        }
    });
    HeadlessHarness h(std::move(builder));
    ASSERT_TRUE(h.start());
    (void)h.app().window("main")->show();
    h.port().user_close("main");
    h.run_until_idle();
    EXPECT_FALSE(h.port().window("main")->visible);
    EXPECT_FALSE(h.port().window("main")->destroyed);
    // A close asked for by the page takes the same path. The command succeeds with null, yet the
    // handler keeps the window, so it can still be looked up.
    EXPECT_EQ(h.call("plugin:window|close").value(), fw::Json(nullptr));
    EXPECT_TRUE(h.app().window("main").has_value());
}

TEST(AppWindowEvents, UnpreventedCloseDestroysAndResizeReachesThePage) {
    std::vector<fw::WindowEvent::Kind> kinds;
    fw::Builder builder;
    // Notes the events without preventing anything, so a close goes through to the end.
    builder.on_window_event(
        [&](fw::Window&, fw::WindowEvent& event) { kinds.push_back(event.kind); });
    HeadlessHarness h(std::move(builder));
    ASSERT_TRUE(h.start());
    h.port().user_resize("main", {1300, 900});
    h.run_until_idle();
    auto resized = h.emitted("talvor://resize");
    ASSERT_EQ(resized.size(), 1u);
    // The page gets the new size as an object with width and height, under an event of its own.
    EXPECT_EQ(resized[0].payload, (fw::Json{{"width", 1300}, {"height", 900}}));
    ASSERT_TRUE(h.app().window("main")->close());
    h.run_until_idle();
    // close() asks first and destroys only when nobody objects, hence the two events in this
    // order.
    EXPECT_EQ(kinds,
              (std::vector{fw::WindowEvent::Kind::resized, fw::WindowEvent::Kind::close_requested,
                           fw::WindowEvent::Kind::destroyed}));
    // The app forgets a destroyed window, while the port keeps its record for the tests to read.
    EXPECT_FALSE(h.app().window("main"));
    EXPECT_TRUE(h.port().window("main")->destroyed);
}

TEST(AppWindow, GeometryAndKeys) {
    HeadlessHarness h;
    ASSERT_TRUE(h.start());
    auto window = *h.app().window("main");
    // Changes the port's record of the window directly, as a move to another monitor would.
    h.port().update_window("main", [](auto& w) {
        w.scale_factor = 1.5;
        w.monitor = fw::Monitor{{2560, 1440}, 1.5};
    });
    EXPECT_EQ(window.scale_factor(), 1.5);
    EXPECT_EQ(window.current_monitor().value(), (fw::Monitor{{2560, 1440}, 1.5}));
    EXPECT_EQ(window.outer_frame().value(), (fw::FrameSize{16, 39}));
    ASSERT_TRUE(window.set_size({1666, 1164}));
    // set_size takes the outer size and the frame comes off it: 1666 - 16 = 1650 wide and 1164 -
    // 39 = 1125 high.
    EXPECT_EQ(window.inner_size().value(), (fw::PhysicalSize{1650, 1125}));
    // The result is the state after the call: true once maximized, false once restored.
    EXPECT_EQ(window.toggle_maximize(), true);
    EXPECT_EQ(window.toggle_maximize(), false);

    EXPECT_EQ(window.is_active(), false);  // hidden
    (void)window.show();
    (void)window.set_focus();
    EXPECT_EQ(window.is_active(), true);
    // The window is still shown and focused; losing the foreground alone makes it inactive.
    h.port().update_window("main", [](auto& w) { w.foreground = false; });
    EXPECT_EQ(window.is_active(), false);

    std::vector<fw::KeyEvent> chord{{0x11, false}, {0x43, false}, {0x43, true}, {0x11, true}};
    EXPECT_EQ(window.send_keys(chord), 4u);
    // The port now takes only one event of a batch. send_keys returns how many were taken, so a
    // caller can notice a chord that was cut short.
    h.port().update_window("main", [](auto& w) { w.keys_accepted_limit = 1; });
    EXPECT_EQ(window.send_keys(chord), 1u);
    // Four events from the first call and one from the second.
    EXPECT_EQ(h.port().window("main")->keys.size(), 5u);
    EXPECT_FALSE(h.app().modifier_held());
    h.port().set_modifier_held(true);
    EXPECT_TRUE(h.app().modifier_held());

    fw::RgbaImage badge{std::vector<std::uint8_t>(32 * 32 * 4, 0xFF), 32, 32};
    ASSERT_TRUE(window.set_overlay_icon(badge));
    EXPECT_EQ(h.port().window("main")->overlay, badge);
    ASSERT_TRUE(window.set_overlay_icon(std::nullopt));
    EXPECT_FALSE(h.port().window("main")->overlay);
    // 32 by 32 pixels at four bytes each need 4096 bytes. Three are refused before they can become
    // an overlay.
    EXPECT_FALSE(window.set_overlay_icon(fw::RgbaImage{{1, 2, 3}, 32, 32}));
}

TEST(AppWindow, BadgeCount) {
    HeadlessHarness h;
    ASSERT_TRUE(h.start());
    auto window = *h.app().window("main");
    // Zero and no count are kept apart, and the largest value must arrive without being narrowed.
    for (std::optional<std::uint64_t> count :
         {std::optional<std::uint64_t>(3), std::optional<std::uint64_t>(0),
          std::optional<std::uint64_t>(UINT64_MAX), std::optional<std::uint64_t>()}) {
        ASSERT_TRUE(window.set_badge_count(count));
        EXPECT_EQ(h.port().window("main")->badge_count, count);
    }
    // Also from a runtime thread, carried to the loop.
    std::atomic<bool> done = false;
    // set_badge_count waits for the loop when it is called from a pool thread, so this thread
    // pumps until the task is done.
    ASSERT_TRUE(h.app().spawn([&] {
        EXPECT_TRUE(window.set_badge_count(7));
        done = true;
    }));
    ASSERT_TRUE(h.run_until([&] { return done.load(); }));
    EXPECT_EQ(h.port().window("main")->badge_count, 7u);

    h.port().update_window("main", [](auto& w) { w.failing.insert("set_badge_count"); });
    EXPECT_EQ(window.set_badge_count(9).error(), "set_badge_count failed");
    // A refused call leaves the last count in place: still 7, not 9.
    EXPECT_EQ(h.port().window("main")->badge_count, 7u);
    h.port().update_window("main", [](auto& w) { w.failing.clear(); });
    ASSERT_TRUE(window.destroy());
    h.run_until_idle();
    // The handle outlives its window; calls through it then fail.
    EXPECT_FALSE(window.set_badge_count(1));
}

TEST(AppTray, IconTooltipMenuAndClicks) {
    std::vector<std::string> clicks;
    fw::Builder builder;
    builder.setup([&](fw::App& app) -> std::expected<void, std::string> {
        auto tray = app.create_tray(
            {"talvor",
             *app.default_window_icon(),
             "Talvor",
             "",
             {{"open", "Open Talvor"}, {"quit", "Quit"}},
             [&](fw::App&, const fw::TrayMenuEvent& e) { clicks.push_back(e.item_id); }});
        // The hook returns no value, so a tray that was made becomes an empty success and a
        // failure passes its text on.
        return tray ? std::expected<void, std::string>{} : std::unexpected(tray.error());
    });
    HeadlessHarness h(std::move(builder));
    ASSERT_TRUE(h.start());
    auto tray = h.app().tray_by_id("talvor");
    ASSERT_TRUE(tray);
    EXPECT_FALSE(h.app().tray_by_id("other"));
    fw::RgbaImage small{std::vector<std::uint8_t>(32 * 32 * 4, 7), 32, 32};
    ASSERT_TRUE(tray->set_icon(small));
    // The two escapes are the UTF-8 bytes of a middle dot. The space after them also ends the
    // second escape, which would otherwise take in further hex digits.
    ASSERT_TRUE(tray->set_tooltip("Talvor \xC2\xB7 3 unread notifications"));
    auto record = h.port().tray("talvor");
    EXPECT_EQ(record->spec.icon, small);
    EXPECT_EQ(record->spec.tooltip, "Talvor \xC2\xB7 3 unread notifications");
    EXPECT_EQ(record->spec.menu.size(), 2u);
    // An image without pixels is refused, so the small icon set above stays.
    EXPECT_FALSE(tray->set_icon(fw::RgbaImage{}));
    h.port().update_window("main", [](auto&) {});
    h.port().click_tray_item("talvor", "quit");
    h.port().click_tray_item("talvor", "open");
    h.run_until_idle();
    // The clicks arrive in the order they were made, each with the id of its menu entry and not
    // the label.
    EXPECT_EQ(clicks, (std::vector<std::string>{"quit", "open"}));
    // The id is already in use by the tray from the setup hook, so a second one under it is
    // refused.
    EXPECT_FALSE(h.app().create_tray({"talvor", small, "", "", {}, nullptr}).has_value());
}

TEST(AppFacilities, ToastsCredentialsAndOpener) {
    HeadlessHarness h;
    ASSERT_TRUE(h.start());
    auto& app = h.app();
    std::vector<std::string> activations;
    app.set_toast_activation_handler(
        [&](fw::App&, const std::string& argument) { activations.push_back(argument); });

    EXPECT_EQ(app.notifications_allowed(), true);
    h.port().set_notifications_allowed(false);
    // False is an answer and not a failure. The next lines check that a failed query comes back as
    // an error instead of a plain no.
    EXPECT_EQ(app.notifications_allowed(), false);
    h.port().fail_notifications_allowed("no notification server");
    EXPECT_EQ(app.notifications_allowed().error(), "no notification server");
    fw::Toast toast{"Talvor tasks", "2 tasks to review.", "View tasks", "notification:abc"};
    ASSERT_TRUE(app.show_toast(toast));
    EXPECT_EQ(h.port().toasts(), std::vector<fw::Toast>{toast});
    h.port().fail_toasts("refused");
    EXPECT_EQ(app.show_toast(toast).error(), "refused");
    // The argument is the last field of the toast above; the handler gets it when the loop is
    // pumped.
    h.port().activate_toast("notification:abc");
    h.run_until_idle();
    EXPECT_EQ(activations, std::vector<std::string>{"notification:abc"});

    // A missing key is a successful lookup that holds nothing, which callers can tell from the
    // refused lookup further down.
    EXPECT_EQ(app.credential_get("com.talvor.test", "k").value(), std::nullopt);
    ASSERT_TRUE(app.credential_set("com.talvor.test", "k", "secret"));
    EXPECT_EQ(app.credential_get("com.talvor.test", "k").value(), "secret");
    ASSERT_TRUE(app.credential_remove("com.talvor.test", "k"));
    ASSERT_TRUE(app.credential_remove("com.talvor.test", "k"));  // missing counts as removed
    h.port().limit_secret_length(3);
    // The limit is 3 and the secret has 4 characters, so the store refuses it.
    EXPECT_FALSE(app.credential_set("com.talvor.test", "k", "long"));
    h.port().refuse_credentials({"get"});
    EXPECT_FALSE(app.credential_get("com.talvor.test", "k"));

    ASSERT_TRUE(app.open_url("https://app.talvor.example/"));
    EXPECT_EQ(h.port().opened_urls().back().first, "https://app.talvor.example/");
}

TEST(AppFacilities, WithdrawToasts) {
    HeadlessHarness h;
    ASSERT_TRUE(h.start());
    auto& app = h.app();
    fw::Toast first{"Talvor tasks", "2 tasks to review.", "View tasks", "notification:a"};
    fw::Toast second{"Talvor", "Reminder", "", "notification:b"};
    ASSERT_TRUE(app.show_toast(first));
    ASSERT_TRUE(app.show_toast(second));
    // Two things in one call: what this run shows is taken down, and the handle of an earlier run,
    // which this program holds no toast for, is passed on to the desktop.
    ASSERT_TRUE(app.withdraw_toasts({"earlier-run"}));
    EXPECT_TRUE(h.port().toasts().empty());
    // Counts calls and not toasts: two were shown, one withdrawal was made.
    EXPECT_EQ(h.port().toasts_withdrawn(), 1u);
    EXPECT_EQ(h.port().withdrawn_handles(), std::vector<std::string>{"earlier-run"});
    ASSERT_TRUE(app.withdraw_toasts());  // nothing shown is not a failure
    EXPECT_EQ(h.port().toasts_withdrawn(), 2u);

    // A refused withdrawal leaves what is shown as it was; later ones work again.
    ASSERT_TRUE(app.show_toast(first));
    h.port().fail_withdraw_toasts("no notification server");
    EXPECT_EQ(app.withdraw_toasts().error(), "no notification server");
    EXPECT_EQ(h.port().toasts(), std::vector<fw::Toast>{first});
    // The refused call has not been counted either.
    EXPECT_EQ(h.port().toasts_withdrawn(), 2u);
    // An empty value lifts the failure set above.
    h.port().fail_withdraw_toasts(std::nullopt);
    ASSERT_TRUE(app.withdraw_toasts());
    EXPECT_TRUE(h.port().toasts().empty());
}

// Clearing the handler is how a service revokes its activator: activations in between are
// dropped for good, not held for the next handler.
TEST(AppFacilities, ToastActivationHandlerCanBeRemoved) {
    HeadlessHarness h;
    ASSERT_TRUE(h.start());
    auto& app = h.app();
    std::vector<std::string> seen;
    auto record = [&](fw::App&, const std::string& argument) { seen.push_back(argument); };

    // No handler is set yet. The activation is dropped, and setting one afterwards must not bring
    // it back.
    h.port().activate_toast("before any handler");
    h.run_until_idle();
    app.set_toast_activation_handler(record);
    h.port().activate_toast("a");
    h.run_until_idle();
    app.set_toast_activation_handler(nullptr);
    h.port().activate_toast("b");
    h.run_until_idle();
    // Cleared between the activation and its delivery on the loop: dropped as well.
    app.set_toast_activation_handler(record);
    // Queued, but not delivered until the loop is pumped two lines below. By then the handler has
    // been cleared, which shows that it is looked up at delivery.
    h.port().activate_toast("c");
    app.set_toast_activation_handler(nullptr);
    h.run_until_idle();
    app.set_toast_activation_handler(record);
    h.port().activate_toast("d");
    h.run_until_idle();
    // "b" came with no handler set and "c" lost its handler before delivery; neither turns up
    // later with the handler that is set last.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "d"}));
}

TEST(AppPaths, FollowXdgVariables) {
    HeadlessHarness h;
    ASSERT_TRUE(h.build());
    // Made before the first setenv, while the variables still have their own values. The changes
    // below apply to the whole process, not just to this test.
    const fw::testing::SavedEnvironment saved({"XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"});
    ::setenv("XDG_DATA_HOME", "/tmp/talvor-xdg-data", 1);
    ::setenv("XDG_CACHE_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/tmp/talvor-home", 1);
    // An absolute directory is used as it is, with the program's identifier added.
    EXPECT_EQ(h.app().app_data_dir().value(), "/tmp/talvor-xdg-data/com.talvor.test");
    // A relative cache directory is passed over, and the path is built from HOME and .cache
    // instead.
    EXPECT_EQ(h.app().app_local_data_dir().value(), "/tmp/talvor-home/.cache/com.talvor.test");
    ::unsetenv("HOME");
    // With the cache variable still relative and HOME gone there is nothing to build on, so the
    // call fails instead of giving a relative path.
    EXPECT_FALSE(h.app().app_local_data_dir().has_value());
}

namespace {
// The callback keeps the pointer, so the vector must live as long as the harness built from this.
// It gains an entry for each start handed over to that harness.
fw::Builder single_instance_builder(
    std::vector<std::pair<std::vector<std::string>, std::string>>* handed) {
    fw::Builder builder;
    builder
        .plugin(fw::SingleInstancePlugin{
            [handed](fw::App& app, const std::vector<std::string>& argv, const std::string& cwd) {
                handed->emplace_back(argv, cwd);
                // Being handed a command line does not by itself open its address; this call
                // passes it to the deep link part, which decides whether there is one to take.
                app.deep_link_hand_over(argv);
            }})
        .plugin(fw::DeepLinkPlugin{});
    return builder;
}
}  // namespace

TEST(SingleInstance, SecondStartHandsOverAndEndsBeforeAnyWindow) {
    // The claim to be the single instance lives on this desktop. Harnesses that share it behave as
    // programs of one session.
    auto desktop = std::make_shared<HeadlessDesktop>();
    std::vector<std::pair<std::vector<std::string>, std::string>> handed;
    HeadlessHarness first(single_instance_builder(&handed), HeadlessHarness::test_context(),
                          {"talvor", "talvor://auth/callback?code=1"}, "/home/u", desktop);
    ASSERT_TRUE(first.start());
    EXPECT_EQ(first.app().deep_link_current(),
              std::vector<std::string>{"talvor://auth/callback?code=1"});
    EXPECT_EQ(first.call("plugin:deep-link|get_current").value(),
              fw::Json({"talvor://auth/callback?code=1"}));
    EXPECT_EQ(first.port().registered_schemes(), std::vector<std::string>{"talvor"});

    std::vector<std::pair<std::vector<std::string>, std::string>> unused;
    HeadlessHarness second(single_instance_builder(&unused), HeadlessHarness::test_context(),
                           {"talvor", "talvor://notifications"}, "/tmp/elsewhere", desktop);
    // The hand-over happens during build, before there is a window. It counts as a failure to
    // build, with a kind of its own.
    auto built = second.build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind, fw::BuildFailure::Kind::handed_over);
    EXPECT_FALSE(second.port().window("main"));

    // The first program hears of the other start only when its own loop runs.
    first.run_until_idle();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].first, (std::vector<std::string>{"talvor", "talvor://notifications"}));
    EXPECT_EQ(handed[0].second, "/tmp/elsewhere");
    auto announced = first.emitted("deep-link://new-url");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].payload, fw::Json({"talvor://notifications"}));
    // The address handed over takes the place of the one that the first program was started with.
    EXPECT_EQ(first.app().deep_link_current(), std::vector<std::string>{"talvor://notifications"});

    // Not exactly one address, or another scheme: nothing is taken.
    for (auto argv :
         {std::vector<std::string>{"talvor", "--autostart"},
          std::vector<std::string>{"talvor", "talvor://a", "talvor://b"},
          std::vector<std::string>{"talvor", "https://x"}, std::vector<std::string>{"talvor"}}) {
        HeadlessHarness later(single_instance_builder(&unused), HeadlessHarness::test_context(),
                              argv, "/", desktop);
        // Each of these starts is still handed over and does not run, whether or not its command
        // line holds an address.
        EXPECT_FALSE(later.build());
    }
    first.run_until_idle();
    // One from the second start and four from this loop. The count of announcements below stays at
    // one.
    EXPECT_EQ(handed.size(), 5u);
    EXPECT_EQ(first.emitted("deep-link://new-url").size(), 1u);
    EXPECT_EQ(first.app().deep_link_current(), std::vector<std::string>{"talvor://notifications"});
}

namespace {

// What a start made while another program ends came to.
struct LaterStart {
    // The kind separates a start that was handed over from other reasons not to run.
    std::optional<fw::BuildFailure::Kind> failure;  // empty: it claimed the instance and ran
    std::vector<std::string> deep_link;
    std::vector<std::vector<std::string>> heard;  // the command lines handed over to it
};

// A start on a thread of its own, as another process's would be, on the same desktop: its build
// may wait for the instance that ends. Once it runs, its loop goes on until it has heard
// `hand_overs` other starts. `port` is its port, published before it builds.
std::future<LaterStart> start_elsewhere(std::shared_ptr<HeadlessDesktop> desktop,
                                        std::vector<std::string> argv, std::size_t hand_overs,
                                        std::promise<fw::headless::HeadlessPort*> port) {
    // The promise can only be moved, so it is captured apart from the copies, and the lambda is
    // mutable because set_value changes it.
    return std::async(std::launch::async, [=, port = std::move(port)]() mutable {
        std::vector<std::pair<std::vector<std::string>, std::string>> handed;
        HeadlessHarness h(single_instance_builder(&handed), HeadlessHarness::test_context(), argv,
                          "/", desktop);
        // Comes before build(), which may block until the other program has gone. The pointer is
        // good only while this function runs, since the harness is a local of it.
        port.set_value(&h.port());
        LaterStart outcome;
        if (auto built = h.build(); !built) {
            outcome.failure = built.error().kind;
            return outcome;
        }
        EXPECT_TRUE(h.start());
        // Keeps the loop going, because other starts can be handed over only to a running program.
        // With hand_overs at 0 it is satisfied at once.
        EXPECT_TRUE(h.run_until([&] { return handed.size() >= hand_overs; }, 60s));
        outcome.deep_link = h.app().deep_link_current().value_or(std::vector<std::string>{});
        for (auto& [line, cwd] : handed)
            outcome.heard.push_back(line);
        return outcome;
    });
}

// Until the start waits for the instance that ends (a bound only for a start that never does).
bool waits(fw::headless::HeadlessPort* port) {
    // Real time, unlike the port's clock in the exit tests: the start under watch runs on another
    // thread.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!port->waiting_for_instance() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    // Asked once more after the loop, so that running out of time gives false and fails the
    // caller's assertion.
    return port->waiting_for_instance();
}

// A program that has begun to end and waits for its page to save.
std::unique_ptr<HeadlessHarness> ending_program(
    const std::shared_ptr<HeadlessDesktop>& desktop,
    std::vector<std::pair<std::vector<std::string>, std::string>>* handed) {
    // Held by pointer, so that the harness can be returned without moving it. The vector handed in
    // has to outlive it.
    auto first = std::make_unique<HeadlessHarness>(
        single_instance_builder(handed), HeadlessHarness::test_context(),
        std::vector<std::string>{"talvor"}, "/", desktop);
    EXPECT_TRUE(first->start());
    // Without this call the program would not wait for its page, and it would be gone before
    // another start could find it ending.
    EXPECT_TRUE(first->call("plugin:app|version"));  // a page that saves before the end
    first->port().request_end(fw::ExitReason::signal);
    first->run_until_idle();
    EXPECT_FALSE(first->exit_status()) << "the page is still saving";
    return first;
}

}  // namespace

// While the program ends its window must not come back: it would show for a moment and go with
// the process, and the start that asked for it would be lost with it. The start waits until the
// program has gone and then runs on its own.
TEST(SingleInstance, AStartWhileTheProgramEndsWaitsAndThenRunsOnItsOwn) {
    auto desktop = std::make_shared<HeadlessDesktop>();
    std::vector<std::pair<std::vector<std::string>, std::string>> handed;
    auto first = ending_program(desktop, &handed);

    std::promise<fw::headless::HeadlessPort*> port;
    auto published = port.get_future();
    auto later = start_elsewhere(desktop, {"talvor", "talvor://notifications"}, 0, std::move(port));
    // Only now is it certain that the later start has met the ending program. Letting the page
    // answer sooner could free the claim first, and the wait would not be tested.
    ASSERT_TRUE(waits(published.get()));
    // Gives the ending program a chance to take the start over or bring its window back; neither
    // must happen.
    first->run_until_idle();
    EXPECT_TRUE(handed.empty());
    EXPECT_FALSE(first->port().window("main")->visible);

    EXPECT_EQ(first->call("plugin:webview|exit_ready"), fw::Json(nullptr));
    first->run_until_idle();
    ASSERT_EQ(first->exit_status(), 0);
    // Blocks until the other thread is done, which needs the first program to have gone already.
    const auto outcome = later.get();
    ASSERT_FALSE(outcome.failure) << "the start was lost in the other's end";
    EXPECT_EQ(outcome.deep_link, std::vector<std::string>{"talvor://notifications"});
    EXPECT_TRUE(handed.empty());
}

// A double click on the launcher while the program ends, or a start at log-in beside a click:
// the first start to find the program gone runs, and the others come to it.
TEST(SingleInstance, SeveralStartsWhileTheProgramEndsGiveOneProgram) {
    for (const std::size_t count : {2u, 3u}) {
        SCOPED_TRACE(std::to_string(count) + " starts");
        auto desktop = std::make_shared<HeadlessDesktop>();
        std::vector<std::pair<std::vector<std::string>, std::string>> handed;
        auto first = ending_program(desktop, &handed);

        std::vector<std::future<LaterStart>> starts;
        std::vector<std::future<fw::headless::HeadlessPort*>> ports;
        for (std::size_t i = 0; i < count; ++i) {
            std::promise<fw::headless::HeadlessPort*> port;
            ports.push_back(port.get_future());
            // Every start is told to wait for count - 1 others, as it is not known beforehand
            // which of them will run.
            starts.push_back(start_elsewhere(desktop, {"talvor", "--start=" + std::to_string(i)},
                                             count - 1, std::move(port)));
        }
        // All starts must be waiting before the program goes, so that they compete for the claim
        // at the same moment.
        for (auto& port : ports)
            ASSERT_TRUE(waits(port.get()));
        EXPECT_EQ(first->call("plugin:webview|exit_ready"), fw::Json(nullptr));
        first->run_until_idle();
        ASSERT_EQ(first->exit_status(), 0);

        std::size_t ran = 0;
        for (auto& start : starts) {
            const auto outcome = start.get();
            if (outcome.failure) {
                EXPECT_EQ(*outcome.failure, fw::BuildFailure::Kind::handed_over);
                continue;
            }
            ++ran;
            // With three starts, one runs and hears the other two.
            EXPECT_EQ(outcome.heard.size(), count - 1) << "a start was not handed to it";
        }
        EXPECT_EQ(ran, 1u);
        // The program that was ending has taken none of them.
        EXPECT_TRUE(handed.empty());
    }
}

// The session that ends the program ends the start that waits for it too: it does not begin.
TEST(SingleInstance, AStartAskedToEndWhileItWaitsDoesNotBegin) {
    auto desktop = std::make_shared<HeadlessDesktop>();
    std::vector<std::pair<std::vector<std::string>, std::string>> handed;
    auto first = ending_program(desktop, &handed);
    std::promise<fw::headless::HeadlessPort*> port;
    auto published = port.get_future();
    auto later = start_elsewhere(desktop, {"talvor"}, 0, std::move(port));
    // Valid while that start's thread is still running; it is not used after the result has been
    // fetched below.
    auto* waiting = published.get();
    ASSERT_TRUE(waits(waiting));
    waiting->request_end(fw::ExitReason::signal);
    // Fetched while the first program still holds the claim, so the start ended because it was
    // asked to and not because its turn came.
    const auto outcome = later.get();
    ASSERT_TRUE(outcome.failure) << "it began";
    EXPECT_EQ(first->call("plugin:webview|exit_ready"), fw::Json(nullptr));
    first->run_until_idle();
    EXPECT_EQ(first->exit_status(), 0);
    EXPECT_TRUE(handed.empty());
}

TEST(AppExit, NothingShowsTheWindowWhileTheProgramEnds) {
    Exiting e;
    std::vector<std::string> toasts;
    e.h.app().set_toast_activation_handler(
        [&](fw::App&, const std::string& argument) { toasts.push_back(argument); });
    e.h.app().request_exit(fw::ExitReason::quit);
    e.h.run_until_idle();
    ASSERT_FALSE(e.ended());
    const auto window = e.h.app().window("main");
    ASSERT_TRUE(window);
    // The handle is still valid, but calls that would bring the window up fail until the program
    // has gone.
    EXPECT_FALSE(window->show());
    EXPECT_FALSE(window->unminimize());
    EXPECT_FALSE(window->set_focus());
    // A notification clicked, the tray host gone at the log-out.
    e.h.port().activate_toast("notifications");
    e.h.port().set_tray_host(false);
    e.h.run_until_idle();
    // The handler is still set, yet an activation during an exit does not reach it, since it could
    // ask for a window.
    EXPECT_TRUE(toasts.empty());
    EXPECT_FALSE(e.h.port().window("main")->visible);
    EXPECT_FALSE(e.h.port().window("main")->focused);
    EXPECT_EQ(e.seen, std::vector<std::string>{}) << "the tray host's going is not heard";
    EXPECT_EQ(e.h.call("plugin:webview|exit_ready"), fw::Json(nullptr));
    e.h.run_until_idle();
    EXPECT_EQ(e.h.exit_status(), 0);
}

TEST(SingleInstance, AnEndedInstanceFreesTheClaim) {
    auto desktop = std::make_shared<HeadlessDesktop>();
    std::vector<std::pair<std::vector<std::string>, std::string>> handed;
    {
        HeadlessHarness first(single_instance_builder(&handed), HeadlessHarness::test_context(),
                              {"talvor"}, "/", desktop);
        // Never told to exit: leaving the scope destroys the harness, and that alone must release
        // the claim.
        ASSERT_TRUE(first.start());
    }
    HeadlessHarness next(single_instance_builder(&handed), HeadlessHarness::test_context(),
                         {"talvor"}, "/", desktop);
    // Succeeds only if the claim is free. Otherwise this start would be handed over, as in the
    // first test of this group.
    EXPECT_TRUE(next.start());
}
