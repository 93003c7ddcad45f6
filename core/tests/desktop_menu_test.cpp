// Desktop menu commands on the headless port: each group of names, the caller and name rules,
// the focus and modifier rule, short sends and their recovery, an event-loop thread that does not
// answer, and opening the website.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "bridge/bridge_config.hpp"
#include "core/desktop_menu.hpp"
#include "framework/headless/harness.hpp"
#include "store/tests/test_folder.hpp"

using namespace std::chrono_literals;
using namespace talvor;
using fw::Json;
using fw::KeyEvent;
using fw::headless::HeadlessHarness;
using fw::headless::WindowRecord;
using store::testing::TestFolder;

namespace {

// Folds success and failure into one Json value, so a single EXPECT_EQ can check either. A failure
// becomes a string such as "error:EDIT_UNAVAILABLE", while a command that succeeds without a value
// gives Json(nullptr).
Json answer(const fw::CommandResult& result) {
    return result ? *result : Json("error:" + result.error());
}

// The full record of Ctrl plus one key: Ctrl (0x11) down, key down, key up, Ctrl up. The second
// member is true for a release. Tests compare whole vectors, so the order counts as much as the
// content.
std::vector<KeyEvent> keystroke(std::uint16_t key) {
    return {{0x11, false}, {key, false}, {key, true}, {0x11, true}};
}

// The order matters to ForwardedNamesReachTheInterface, which runs the names in turn and compares
// event i with name i. That test also fixes the count at 27, so a new name needs both places
// changed.
const std::vector<std::string> forwarded_names = {
    "sync",         "chat",         "theme",        "guide",     "about",       "tasks",
    "notes",        "status",       "account",      "updates",   "sidebar",     "new-item",
    "new-task",     "new-note",     "settings",     "language",  "api-keys",    "routines",
    "assistant",    "dashboard",    "documents",    "reminders", "new-routine", "quick-guide",
    "new-document", "new-reminder", "notifications"};

class DesktopMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // a harness that did not start.
        ASSERT_TRUE(harness_.start());
        // The user is typing into the window unless a test says otherwise.
        harness_.port().update_window("main", [](WindowRecord& w) { w.foreground = true; });
    }

    // Runs the command as the runtime would: off the event-loop thread, which the test thread
    // keeps turning until the answer is there.
    Json run(const std::string& command, const std::string& caller = "main",
             std::chrono::milliseconds wait = core::keystroke_wait) {
        // std::launch::async forces a real second thread. A deferred task would never report ready
        // to the loop below. Capturing by reference is sound because pending.get() is reached
        // before the parameters go out of scope.
        auto pending = std::async(std::launch::async, [&] {
            return core::desktop_run_command(harness_.app(), caller, command, wait);
        });
        // The zero wait only polls the future, so the predicate never blocks the thread that has
        // to run the keystroke the command is waiting for.
        harness_.run_until([&] { return pending.wait_for(0s) == std::future_status::ready; });
        return answer(pending.get());
    }

    // Returns a copy of the record as it is now. Call it again after each command, since an
    // earlier copy does not follow later changes.
    WindowRecord main_window() { return *harness_.port().window("main"); }

    // Declared before harness_, so it is constructed first and destroyed last.
    TestFolder temp_;
    HeadlessHarness harness_;
};

// The window's key list is never cleared between the runs, so the comparison covers all six
// keystrokes in sequence: 6 names with 4 records each, 24 in total.
TEST_F(DesktopMenuTest, EditNamesSendCtrlPlusTheirKey) {
    const std::vector<std::pair<std::string, std::uint16_t>> edits = {
        {"undo", 0x5A}, {"redo", 0x59},  {"cut", 0x58},
        {"copy", 0x43}, {"paste", 0x56}, {"select-all", 0x41}};
    std::vector<KeyEvent> expected;
    for (const auto& [name, key] : edits) {
        EXPECT_EQ(run(name), Json(nullptr)) << name;
        const auto sent = keystroke(key);
        expected.insert(expected.end(), sent.begin(), sent.end());
    }
    // One comparison at the end also catches stray records between two commands, which a check of
    // the last four would miss.
    EXPECT_EQ(main_window().keys, expected);
    EXPECT_TRUE(harness_.emitted().empty());
}

// Refuses for one reason at a time, then lifts both, which shows that a refusal leaves nothing
// behind that blocks the next command.
TEST_F(DesktopMenuTest, NoFocusOrAHeldModifierSendsNothing) {
    harness_.port().update_window("main", [](WindowRecord& w) { w.foreground = false; });
    EXPECT_EQ(run("undo"), Json("error:EDIT_FOCUS_REQUIRED"));

    // Focus is given back first, so the held modifier is the only cause left for the second
    // refusal.
    harness_.port().update_window("main", [](WindowRecord& w) { w.foreground = true; });
    harness_.port().set_modifier_held(true);
    EXPECT_EQ(run("paste"), Json("error:EDIT_FOCUS_REQUIRED"));
    EXPECT_TRUE(main_window().keys.empty());

    harness_.port().set_modifier_held(false);
    EXPECT_EQ(run("paste"), Json(nullptr));
    EXPECT_EQ(main_window().keys, keystroke(0x56));
}

// The limits 0 to 3 are the ways a four-record keystroke can be cut short; at 4 it would be
// complete.
TEST_F(DesktopMenuTest, AShortSendReleasesKeyAndCtrlThenFails) {
    for (std::size_t accepted : {0u, 1u, 2u, 3u}) {
        // Keys and calls are cleared each round, so the counts below belong to this limit alone.
        // The limit applies to each send separately, hence to the recovery send too.
        harness_.port().update_window("main", [&](WindowRecord& w) {
            w.keys.clear();
            w.calls.clear();
            w.keys_accepted_limit = accepted;
        });
        EXPECT_EQ(run("copy"), Json("error:EDIT_UNAVAILABLE")) << accepted;
        const auto window = main_window();
        // What the port took of the keystroke, then the two release records (as far as the
        // port takes them too).
        const auto full = keystroke(0x43);
        std::vector<KeyEvent> expected(full.begin(), full.begin() + static_cast<long>(accepted));
        const std::vector<KeyEvent> recovery = {{0x43, true}, {0x11, true}};
        // The recovery has two records, so at most two can be taken. With a limit of 1 the window
        // holds Ctrl down, then key up. With 3 it holds Ctrl down, key down, key up, then key up
        // and Ctrl up again.
        expected.insert(expected.end(), recovery.begin(),
                        recovery.begin() + static_cast<long>(std::min<std::size_t>(accepted, 2)));
        EXPECT_EQ(window.keys, expected) << accepted;
        // One call for the keystroke and one for the releases. The second is made even when the
        // port took nothing of the first.
        EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "send_keys"), 2) << accepted;
    }
}

// Calls the command directly on the test thread, not through run(), because run() would keep the
// loop turning and the 30 ms would not expire.
TEST_F(DesktopMenuTest, AnEventLoopThatDoesNotAnswerInTimeIsEditUnavailable) {
    // Nobody turns the loop while the command waits.
    const auto result =
        core::desktop_run_command(harness_.app(), "main", "copy", std::chrono::milliseconds(30));
    EXPECT_EQ(answer(result), Json("error:EDIT_UNAVAILABLE"));
    EXPECT_TRUE(main_window().keys.empty());
    // The keystroke may still run later; its answer goes nowhere.
    harness_.run_until_idle();
    // Running out of time does not withdraw the queued keystroke: the caller has already had its
    // error, yet the whole keystroke still reaches the window once the loop turns.
    EXPECT_EQ(main_window().keys, keystroke(0x43));
}

// The command may wait 60 s but the test allows 10 s, so a pass shows that dropping the queued
// work ended the wait, not the command's own time limit.
TEST_F(DesktopMenuTest, AKeystrokeDroppedUnrunIsEditUnavailableAtOnce) {
    auto pending = std::async(std::launch::async, [&] {
        return core::desktop_run_command(harness_.app(), "main", "cut", 60s);
    });
    // The drop must come after the work is queued. Dropping an empty queue would do nothing, and
    // the keystroke queued afterwards would leave the command waiting out its 60 s.
    while (harness_.port().queued() == 0)
        std::this_thread::sleep_for(1ms);
    harness_.port().drop_queue();
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answer(pending.get()), Json("error:EDIT_UNAVAILABLE"));
    EXPECT_TRUE(main_window().keys.empty());
}

TEST_F(DesktopMenuTest, ForwardedNamesReachTheInterface) {
    EXPECT_EQ(forwarded_names.size(), 27u);
    for (const auto& name : forwarded_names)
        EXPECT_EQ(run(name), Json(nullptr)) << name;
    const auto events = harness_.emitted("desktop-command");
    // Fatal on a mismatch, because the loop below indexes forwarded_names by the event's position.
    ASSERT_EQ(events.size(), forwarded_names.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].payload, Json(forwarded_names[i]));
    EXPECT_TRUE(main_window().keys.empty());
}

TEST_F(DesktopMenuTest, HideAndQuit) {
    // Shown first, so that the later check for invisible proves that "hide" did something.
    ASSERT_TRUE(harness_.app().window("main")->show());
    EXPECT_EQ(run("hide"), Json(nullptr));
    EXPECT_FALSE(main_window().visible);

    // The port's own failure of the hide call reaches the caller as the fixed code
    // WINDOW_UNAVAILABLE.
    harness_.port().update_window("main", [](WindowRecord& w) { w.failing = {"hide"}; });
    EXPECT_EQ(run("hide"), Json("error:WINDOW_UNAVAILABLE"));

    EXPECT_FALSE(harness_.exit_status());
    EXPECT_EQ(run("quit"), Json(nullptr));
    // The loop is drained before the status is read, so an exit that is still queued when the
    // command answers is counted.
    harness_.run_until_idle();
    EXPECT_EQ(harness_.exit_status(), 0);
}

TEST_F(DesktopMenuTest, OnlyTheExactNameFromMainIsAccepted) {
    // Near misses in case, surrounding blanks, a trailing newline, the separator and the length.
    // Names are neither trimmed nor folded before they are compared.
    const std::vector<std::string> refused_names = {
        "",          "Copy",     "COPY",     "copy ", " copy",  "select_all",   "Select-All",
        "selectall", "new_task", "New-Task", "Quit",  "hide\n", "notification", "notifications-"};
    for (const auto& name : refused_names)
        EXPECT_EQ(run(name), Json("error:VALIDATION_FAILED")) << name;
    // Any other caller is refused, whatever the name does.
    for (const std::string name : {"copy", "hide", "quit", "settings"}) {
        // The caller's label is matched as strictly as the name: "Main" and "main " are refused
        // too.
        for (const std::string caller : {"Main", "main ", "other", ""})
            EXPECT_EQ(run(name, caller), Json("error:VALIDATION_FAILED")) << name << caller;
    }
    // Anything a refused command had queued by mistake runs here, before the checks that nothing
    // happened.
    harness_.run_until_idle();
    EXPECT_TRUE(main_window().keys.empty());
    EXPECT_TRUE(harness_.emitted().empty());
    EXPECT_FALSE(harness_.exit_status());
}

TEST(WebsiteAddress, OnlyHttpsOriginsWithAHostInTheirNormalForm) {
    // An accepted origin comes back with scheme and host in lower case, the default port 443
    // dropped, another port such as 8443 kept, and a closing slash. Plain http is refused even for
    // loopback, and 99999 exceeds the highest port, 65535.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://app.talvor.example", "https://app.talvor.example/"},
        {"https://app.talvor.example/", "https://app.talvor.example/"},
        {"HTTPS://App.Talvor.EXAMPLE", "https://app.talvor.example/"},
        {"https://app.talvor.example:443", "https://app.talvor.example/"},
        {"https://app.talvor.example:8443", "https://app.talvor.example:8443/"},
        {"https://127.0.0.1:9000", "https://127.0.0.1:9000/"},
        {"http://app.talvor.example", std::nullopt},
        {"http://127.0.0.1:9000", std::nullopt},
        {"ftp://app.talvor.example", std::nullopt},
        {"app.talvor.example", std::nullopt},
        {"https://", std::nullopt},
        {"", std::nullopt},
        {"@TALVOR_SERVICE_ORIGIN@", std::nullopt},
        {"https://app.talvor.example:99999", std::nullopt},
    };
    for (const auto& [origin, address] : cases)
        EXPECT_EQ(core::website_address(origin), address) << origin;
}

TEST_F(DesktopMenuTest, WebsiteOpensThroughTheOpener) {
    EXPECT_EQ(answer(core::open_website(harness_.app(), "https://app.talvor.example")),
              Json(nullptr));
    using Opened = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // The opener receives the normalized address with its slash, not the text that was passed in.
    EXPECT_EQ(harness_.port().opened_urls(), (Opened{{"https://app.talvor.example/", {}}}));

    EXPECT_EQ(answer(core::open_website(harness_.app(), "http://app.talvor.example")),
              Json("error:CONFIG_REQUIRED"));
    harness_.port().fail_open_url("no browser");
    EXPECT_EQ(answer(core::open_website(harness_.app(), "https://app.talvor.example")),
              Json("error:WEBSITE_UNAVAILABLE"));
    // Still the one address from the first call: the http origin never reached the list, and the
    // failed open was not recorded.
    EXPECT_EQ(harness_.port().opened_urls().size(), 1u);
}

// The program's own origin is the bridge's. Builds against a loopback test service have an http
// origin, which is no website to open.
TEST_F(DesktopMenuTest, WebsiteOfThisBuildIsTheBridgesOrigin) {
    // The expectation is derived from the configured origin, so the test holds for a build with an
    // https origin as well as one without.
    const auto address = core::website_address(bridge::service_bridge_config().origin);
    const auto result = answer(core::open_website(harness_.app()));
    const auto opened = harness_.port().opened_urls();
    if (!address) {
        EXPECT_EQ(result, Json("error:CONFIG_REQUIRED"));
        EXPECT_TRUE(opened.empty());
        return;
    }
    EXPECT_EQ(result, Json(nullptr));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, *address);
}

}  // namespace
