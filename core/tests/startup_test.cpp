// Start-up and shut-down on the headless port: the order of the start-up hook with and without
// "--autostart", the tray, closing to the tray, quitting, the second-instance hand-over, fatal
// start-up errors, and the context thread's stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>

#include "core/large_stack.hpp"
#include "core/startup.hpp"
#include "core/window_away.hpp"
#include "core/window_layout.hpp"
#include "framework/headless/harness.hpp"
#include "store/local_store.hpp"
#include "store/tests/test_folder.hpp"

using namespace talvor;
using fw::headless::HeadlessHarness;
using store::testing::TestFolder;

namespace {

// Assembles the real start-up code on a headless port and watches it from two sides: the fixture's
// hooks write into a journal, and the port records what happens to the window and tray. A test
// makes a harness, calls start(), plays the user through the port and lets the loop run until idle
// before it checks anything. The harnesses of one test share a desktop, so a start made while
// another instance runs is handed over to that one. Clearing them ends the run, while the store
// folder and the journal carry over to the next.
struct FakeUpdateState {};
struct FakeAuthCallback {};
// start_toast_activator looks this type up, so the journal shows whether the state was managed
// before the activator was started.
struct FakeActivationState {};

// What the start-up hooks saw, in call order.
struct Journal {
    // Guards entries, so that hooks may report from more than one thread.
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(std::string entry) {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    // Answers a copy made under the lock, so a caller can go through it while hooks go on adding.
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return entries;
    }
};

class StartupTest : public ::testing::Test {
  protected:
    // The hooks hold a pointer to this fixture and use journal_ and activator_error_, so the
    // harnesses go while those members still exist.
    ~StartupTest() override { harnesses_.clear(); }

    core::StartupHooks hooks() {
        core::StartupHooks hooks;
        hooks.manage_update_state = [this](fw::Builder& b) {
            journal_.add("manage UpdateState");
            b.manage<FakeUpdateState>();
        };
        hooks.manage_auth_callback = [this](fw::Builder& b) {
            journal_.add("manage AuthCallback");
            b.manage<FakeAuthCallback>();
        };
        hooks.manage_activation_state = [this](fw::Builder& b) {
            journal_.add("manage ActivationState");
            b.manage<FakeActivationState>();
        };
        hooks.start_toast_activator =
            [this](const fw::App& app) -> std::expected<void, std::string> {
            // Each suffix stands for something that already exists at the time of the call.
            // "start_toast_activator db layout activation" thus means that the store, the layout
            // and the activation state were there and the tray was not.
            journal_.add(std::string("start_toast_activator") +
                         (app.try_state<store::Database>() ? " db" : "") +
                         (app.try_state<core::WindowLayoutState>() ? " layout" : "") +
                         (app.tray_by_id("talvor") ? " tray" : "") +
                         (app.try_state<FakeActivationState>() ? " activation" : ""));
            // The journal entry is made first, so a failing activator still shows up as called.
            if (activator_error_)
                return std::unexpected(*activator_error_);
            return {};
        };
        hooks.stop_toast_activator = [this](const fw::App& app) {
            // Looks for the stored layout at the moment of stopping, which turns the order of
            // saving and stopping into something the journal can show. No store, a failed lock, a
            // failed query and a missing row all count as not saved.
            auto* db = app.try_state<store::Database>();
            bool saved = false;
            if (db != nullptr) {
                auto held = db->lock();
                saved =
                    held && store::sql::read_text(**held, "SELECT body FROM control WHERE key=?",
                                                  core::window_layout_key)
                                .value_or(std::nullopt)
                                .has_value();
            }
            journal_.add(std::string("stop_toast_activator") + (saved ? " after save" : ""));
        };
        hooks.spawn_update_cycle = [this](const fw::App& app) {
            auto window = app.window("main");
            // A missing window or a failed visibility query counts as not shown.
            const bool shown = window && window->is_visible().value_or(false);
            journal_.add(std::string("spawn_update_cycle") +
                         (app.tray_by_id("talvor") ? " tray" : "") + (shown ? " shown" : ""));
        };
        return hooks;
    }

    HeadlessHarness& harness(std::vector<std::string> argv = {"talvor"},
                             fw::Context context = HeadlessHarness::test_context()) {
        // The vector holds pointers, so a reference returned earlier stays valid when a test adds
        // further harnesses. It dangles once harnesses_ is cleared.
        harnesses_.push_back(std::make_unique<HeadlessHarness>(
            core::assemble_builder(hooks()), std::move(context), std::move(argv), "/", desktop_));
        return *harnesses_.back();
    }

    std::filesystem::path store_file() const {
        return temp_.path() / "data" / "com.talvor.test" / "talvor.sqlite3";
    }

    TestFolder temp_;
    Journal journal_;
    // When empty, the activator starts without error. It is read when the hook runs, so a test
    // sets it before start().
    std::optional<std::string> activator_error_;
    // Shared by all harnesses of a test; through it a later start finds the instance that is
    // already running.
    std::shared_ptr<fw::headless::HeadlessDesktop> desktop_ =
        std::make_shared<fw::headless::HeadlessDesktop>();
    std::vector<std::unique_ptr<HeadlessHarness>> harnesses_;
};

std::vector<std::string>::const_iterator find_call(const std::vector<std::string>& calls,
                                                   std::string_view name) {
    // Answers the first call of that name, or the end iterator if there was none. Positions can be
    // compared with < to check the order, as long as both come from the same vector.
    return std::ranges::find(calls, name);
}

TEST_F(StartupTest, WithoutArgumentsTheRestoredWindowIsShownAfterTheTrayIsBuilt) {
    auto& h = harness();
    ASSERT_TRUE(h.start(core::on_run_event));
    // The activator's entry has no " tray" while the update cycle's has, which places the building
    // of the tray between the two hooks.
    EXPECT_EQ(journal_.all(),
              (std::vector<std::string>{
                  "manage UpdateState", "manage AuthCallback", "manage ActivationState",
                  "start_toast_activator db layout activation", "spawn_update_cycle tray shown"}));
    EXPECT_TRUE(std::filesystem::exists(store_file()));

    const auto window = h.port().window("main").value();
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focused);
    // Refers into the local copy of the window, so all the iterators below belong to one vector
    // that no longer changes.
    const auto& calls = window.calls;
    // First seen at its restored size: sized and centred before it is shown.
    auto sized = find_call(calls, "set_outer_size");
    auto centred = find_call(calls, "center");
    auto unminimized = find_call(calls, "unminimize");
    auto shown = find_call(calls, "show");
    auto focused = find_call(calls, "set_focus");
    // Checking the last position is enough: the chain below puts every other one before it, so
    // none of them can be the end iterator either.
    ASSERT_NE(focused, calls.end());
    EXPECT_TRUE(sized < centred && centred < unminimized && unminimized < shown && shown < focused);

    const auto tray = h.port().tray("talvor").value();
    EXPECT_EQ(tray.spec.tooltip, "Talvor");
    EXPECT_EQ(tray.spec.icon, *HeadlessHarness::test_context().icon);
    EXPECT_EQ(tray.spec.menu,
              (std::vector<fw::MenuItem>{{"open", "Open Talvor", true}, {"quit", "Quit", true}}));
}

TEST_F(StartupTest, StartedAtLogInTheWindowStaysHiddenUntilOpenTalvor) {
    auto& h = harness({"talvor", "--autostart"});
    ASSERT_TRUE(h.start(core::on_run_event));
    // The missing " shown" proves that the window was hidden when the update cycle was started,
    // not merely hidden again later.
    EXPECT_EQ(journal_.all().back(), "spawn_update_cycle tray");
    EXPECT_FALSE(h.port().window("main")->visible);
    EXPECT_TRUE(h.port().tray("talvor").has_value());

    // An item id that the menu does not have must change nothing.
    h.port().click_tray_item("talvor", "elsewhere");
    h.run_until_idle();
    EXPECT_FALSE(h.port().window("main")->visible);

    // Minimised as well as hidden, so that "open" has to undo both.
    h.port().update_window("main", [](auto& w) { w.minimized = true; });
    h.port().click_tray_item("talvor", "open");
    h.run_until_idle();
    const auto window = h.port().window("main").value();
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focused);
    EXPECT_FALSE(window.minimized);
}

TEST_F(StartupTest, ClosingHidesTheWindowAndQuitSavesTheLayoutBeforeStoppingTheActivator) {
    auto& h = harness();
    ASSERT_TRUE(h.start(core::on_run_event));
    h.port().user_close("main");
    h.run_until_idle();
    auto window = h.port().window("main").value();
    EXPECT_FALSE(window.visible);
    // Hidden but not destroyed, and no exit status: the program goes on running behind the tray.
    EXPECT_FALSE(window.destroyed);
    EXPECT_FALSE(h.exit_status().has_value());

    // Quit while hidden still stores the current size.
    h.port().update_window("main", [](auto& w) { w.inner_size = {1400, 880}; });
    // No page has called a command in this run, and the quit completes within one run_until_idle.
    // In the next test a page has made a call, and the exit waits for its answer.
    h.port().click_tray_item("talvor", "quit");
    h.run_until_idle();
    EXPECT_EQ(h.exit_status(), 0);
    EXPECT_EQ(journal_.all().back(), "stop_toast_activator after save");
    auto* db = h.app().try_state<store::Database>();
    auto held = db->lock();
    // The text is compared exactly; the sizes are stored as floating-point numbers, so 1400 is
    // written as 1400.0.
    EXPECT_EQ(store::sql::read_text(**held, "SELECT body FROM control WHERE key=?",
                                    core::window_layout_key)
                  .value(),
              R"({"width":1400.0,"height":880.0,"maximized":false})");
}

// However the program is asked to end, the page saves what it holds first, and the window's
// placement is stored before the program goes, even from the tray with the window hidden.
TEST_F(StartupTest, EveryWayOfEndingLetsThePageSaveFirstAndKeepsThePlacement) {
    // `ask` sets off one way of ending, and `reason` is what the page must then be told.
    struct Case {
        const char* name;
        std::function<void(HeadlessHarness&)> ask;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"Quit in the tray menu",
         [](HeadlessHarness& h) { h.port().click_tray_item("talvor", "quit"); }, "quit"},
        {"the quit command",
         [](HeadlessHarness& h) {
             EXPECT_EQ(h.call("desktop_run_command", R"({"command":"quit"})").value(), nullptr);
         },
         "quit"},
        {"a signal", [](HeadlessHarness& h) { h.port().request_end(fw::ExitReason::signal); },
         "signal"},
        {"the session's end",
         [](HeadlessHarness& h) { h.port().request_end(fw::ExitReason::session); }, "session"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous harness must be gone first, or this start would be handed over to it on the
        // shared desktop.
        harnesses_.clear();
        auto& h = harness();
        ASSERT_TRUE(h.start(core::on_run_event));
        // The page is up, the window maximized and then closed to the tray.
        ASSERT_TRUE(h.call("plugin:app|version"));
        // Gives the window a maximized size that differs from its normal one, so the check at the
        // end can tell which of the two was stored.
        h.port().update_window("main", [](auto& w) {
            w.maximized = true;
            w.inner_size = {1920, 1041};
        });
        h.port().user_close("main");
        h.run_until_idle();
        ASSERT_FALSE(h.port().window("main")->visible);

        c.ask(h);
        // Waits for the request itself, because the exit stays pending until the page answers.
        ASSERT_TRUE(h.run_until([&] { return !h.emitted("talvor://exit-requested").empty(); }));
        EXPECT_EQ(h.emitted("talvor://exit-requested").front().payload,
                  (fw::Json{{"reason", c.reason}}));
        EXPECT_FALSE(h.exit_status().has_value()) << "the program went before the page saved";
        // The journal spans all cases, but this run's start-up entries already follow the previous
        // case's stop entry, so the last entry belongs to this run.
        EXPECT_NE(journal_.all().back(), "stop_toast_activator after save");

        // The page's answer releases the exit; only after it do the activator's stop and the exit
        // status appear.
        EXPECT_EQ(h.call("plugin:webview|exit_ready").value(), nullptr);
        h.run_until_idle();
        EXPECT_EQ(h.exit_status(), 0);
        EXPECT_EQ(journal_.all().back(), "stop_toast_activator after save");
        auto held = h.app().try_state<store::Database>()->lock();
        // The width and height are those of the normal window, 1100 by 750, and not the 1920 by
        // 1041 it had while maximized. A later restore therefore has a sensible size to go back
        // to.
        EXPECT_EQ(store::sql::read_text(**held, "SELECT body FROM control WHERE key=?",
                                        core::window_layout_key)
                      .value(),
                  R"({"width":1100.0,"height":750.0,"maximized":true})");
    }
}

TEST_F(StartupTest, TheUpdateExitStepsStopTheProgramOnlyOnceTheInstallerStarted) {
    auto& h = harness();
    ASSERT_TRUE(h.start(core::on_run_event));
    const auto steps = core::update_exit_steps(h.app());
    // A count and not the last entry, so that any hook called by the first step would be noticed.
    const auto before = journal_.all().size();
    steps.before_installer_start();
    EXPECT_EQ(journal_.all().size(), before) << "the toast activator still runs";
    // The installer may yet fail to start, so the first step leaves the tray and the commands
    // working; the second one stops the activator and removes the tray.
    EXPECT_FALSE(h.port().tray("talvor")->removed);
    EXPECT_TRUE(h.call("plugin:app|version").has_value()) << "commands are still served";
    steps.before_update_exit();
    EXPECT_EQ(journal_.all().back(), "stop_toast_activator after save");
    EXPECT_TRUE(h.port().tray("talvor")->removed);
}

TEST_F(StartupTest, FatalStartUpErrorsStopBeforeTheWindowIsShown) {
    {
        auto context = HeadlessHarness::test_context();
        context.icon.reset();
        auto& h = harness({"talvor"}, std::move(context));
        EXPECT_EQ(h.start(core::on_run_event).error(), "Failed to setup app: Missing app icon");
        // The window already exists at this point, so a failed start must leave it hidden rather
        // than rely on its absence.
        EXPECT_FALSE(h.port().window("main")->visible);
        EXPECT_FALSE(h.port().tray("talvor").has_value());
    }
    // Ends the failed run before its store file is replaced and the next instance is started on
    // the same desktop.
    harnesses_.clear();
    {
        // A store of a newer schema.
        std::filesystem::create_directories(store_file().parent_path());
        auto raw =
            store::sql::Connection::open(store_file(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ASSERT_TRUE(store::sql::execute_batch(*raw, "PRAGMA user_version=2;"));
        auto& h = harness();
        EXPECT_EQ(h.start(core::on_run_event).error(), "Failed to setup app: SCHEMA_UNSUPPORTED");
        EXPECT_FALSE(h.port().window("main")->visible);
        // The file would make the next start fail for its schema before the tray failure could be
        // tested.
        std::filesystem::remove(store_file());
    }
    harnesses_.clear();
    {
        auto& h = harness();
        ASSERT_TRUE(h.build());
        // Set after the build and before start(), so the failure strikes while the setup creates
        // the tray.
        h.port().fail_tray_creation("no panel");
        EXPECT_FALSE(h.start(core::on_run_event).has_value());
        EXPECT_FALSE(h.port().window("main")->visible);
    }
    // The journal covers all three failed starts, and none of them may have reached the update
    // cycle.
    for (const auto& entry : journal_.all()) {
        EXPECT_FALSE(entry.starts_with("spawn_update_cycle")) << entry;
    }
}

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(StartupTest, ADamagedStoreStopsStartUpWithAMessageAndStaysAsItWas) {
    // A store with a workspace in it, to be damaged in the ways a disk or a newer version can.
    std::filesystem::create_directories(store_file().parent_path());
    {
        // The block closes the connection before the file is read. Closing the last connection to
        // an SQLite database moves its log into the main file, so the bytes taken below hold the
        // whole workspace.
        auto connection = store::open_local_store(store_file().parent_path());
        ASSERT_TRUE(connection.has_value());
        store::Database db(std::move(*connection));
        const std::string notes(200'000, 'n');
        const std::string document =
            R"({"userId":"u1","version":11,"generation":1,"notes":")" + notes + R"("})";
        ASSERT_TRUE(store::local_write(db, "u1", 0, std::string_view(document)));
    }
    const std::string good = file_bytes(store_file());
    // Makes sure that the large document really is in the main file; otherwise cutting the file in
    // half would damage little.
    ASSERT_GT(good.size(), 100'000u);
    std::string newer = good;
    newer[60] = 0;  // user_version, big-endian at offset 60
    newer[61] = 0;
    newer[62] = 0;
    newer[63] = 2;
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(good.size(), '\0');
    for (auto& byte : noise)
        byte = static_cast<char>(random());

    // `error` is the code that start() returns, while `says` is a part of the sentence shown to
    // the user.
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
        const char* says;
    };
    // SQLite's header is 100 bytes long, so 60 bytes end inside it, while half of the file keeps a
    // whole header and loses pages behind it.
    const Case cases[] = {
        {"cut in half", good.substr(0, good.size() / 2), "STORAGE_UNAVAILABLE", "may be damaged"},
        {"cut inside the header", good.substr(0, 60), "STORAGE_UNAVAILABLE", "may be damaged"},
        {"random bytes", noise, "STORAGE_UNAVAILABLE", "may be damaged"},
        {"a newer version", newer, "SCHEMA_UNSUPPORTED", "newer version of Talvor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harnesses_.clear();
        // A log left by an earlier case belongs to other contents, and SQLite could apply it to
        // the bytes written here.
        for (const char* leftover : {"-wal", "-shm"})
            std::filesystem::remove(store_file().string() + leftover);
        {
            // The inner block closes the stream, so all bytes are in the file before the program
            // opens it.
            std::ofstream out(store_file(), std::ios::binary | std::ios::trunc);
            out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        }
        auto& h = harness();
        EXPECT_EQ(h.start(core::on_run_event).error(),
                  std::string("Failed to setup app: ") + c.error);
        EXPECT_FALSE(h.port().window("main")->visible);
        const auto shown = h.port().startup_failures();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].second.find(c.says), std::string::npos) << shown[0].second;
        // The message has to name the folder, so the user can find the data it speaks of.
        EXPECT_NE(shown[0].second.find(store_file().parent_path().string()), std::string::npos);
        EXPECT_EQ(shown[0].second.find(c.error), std::string::npos) << "a code is no sentence";
        // Compared inside EXPECT_TRUE, so a failure does not print hundreds of thousands of bytes.
        EXPECT_TRUE(file_bytes(store_file()) == c.bytes) << "the damaged file was changed";
    }
    for (const auto& entry : journal_.all())
        EXPECT_FALSE(entry.starts_with("spawn_update_cycle")) << entry;
}

TEST_F(StartupTest, AToastActivatorFailureDoesNotStopStartUp) {
    // The hook returns this error after making its entry, and start-up still has to go on to the
    // tray, the window and the update cycle.
    activator_error_ = "NOTIFICATION_FAILED";
    auto& h = harness();
    ASSERT_TRUE(h.start(core::on_run_event));
    EXPECT_TRUE(h.port().window("main")->visible);
    EXPECT_EQ(journal_.all().back(), "spawn_update_cycle tray shown");
}

TEST_F(StartupTest, ASecondStartHandsItsCommandLineToTheRunningInstance) {
    auto& first = harness({"talvor", "--autostart"});
    ASSERT_TRUE(first.start(core::on_run_event));
    ASSERT_FALSE(first.port().window("main")->visible);

    // Started at log-in again: nothing visible changes.
    auto& login = harness({"talvor", "--autostart"});
    auto handed = login.build();
    ASSERT_FALSE(handed.has_value());
    // The kind tells a hand-over, which is a normal end for a later start, from a build that
    // really failed.
    EXPECT_EQ(handed.error().kind, fw::BuildFailure::Kind::handed_over);
    // The first instance acts on the command line only when its own loop runs.
    first.run_until_idle();
    EXPECT_FALSE(first.port().window("main")->visible);

    // A sign-in address: the page hears of it, then the window comes forward.
    auto& link = harness({"talvor", "talvor://auth/callback?code=c&state=s"});
    ASSERT_FALSE(link.build().has_value());
    first.run_until_idle();
    const auto events = first.emitted("deep-link://new-url");
    // Exactly one event also shows that the start at log-in before it passed no address on.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, fw::Json::array({"talvor://auth/callback?code=c&state=s"}));
    EXPECT_TRUE(first.port().window("main")->visible);

    // Hidden, unfocused and minimised, so a plain second start has to undo all three.
    first.port().update_window("main", [](auto& w) {
        w.visible = false;
        w.focused = false;
        w.minimized = true;
    });
    auto& plain = harness({"talvor"});
    ASSERT_FALSE(plain.build().has_value());
    first.run_until_idle();
    const auto window = first.port().window("main").value();
    EXPECT_TRUE(window.visible && window.focused && !window.minimized);
    // The later starts never ran a start-up hook of their own.
    EXPECT_EQ(std::ranges::count(journal_.all(), "spawn_update_cycle tray"), 1);
}

// Without a tray host a hidden window could not be brought back: closing minimises instead,
// and the first close of a user who has not read why asks the page to explain.
TEST_F(StartupTest, WithoutATrayHostClosingExplainsOnceThenMinimises) {
    // Counts only the commands that ask for the explanation, as other desktop commands use the
    // same event.
    const auto notices = [](HeadlessHarness& h) {
        return std::ranges::count_if(h.emitted("desktop-command"), [](const auto& event) {
            return event.payload == fw::Json(std::string(core::close_notice_command));
        });
    };
    {
        auto& h = harness();
        h.port().set_tray_host(false);
        ASSERT_TRUE(h.start(core::on_run_event));
        h.port().user_close("main");
        h.run_until_idle();
        auto window = h.port().window("main").value();
        // The first close leaves the window as it was, so that the explanation can be read in it.
        EXPECT_TRUE(window.visible && !window.minimized);
        EXPECT_EQ(notices(h), 1);

        // The page did not write its record (or could not): a second close goes all the same.
        h.port().user_close("main");
        h.run_until_idle();
        window = h.port().window("main").value();
        // Minimised but still visible in the port's terms: without a tray host the window must
        // keep a place from which the user can restore it.
        EXPECT_TRUE(window.visible && window.minimized && !window.destroyed);
        EXPECT_EQ(notices(h), 1);

        // File → Hide does the same.
        h.port().update_window("main", [](auto& w) { w.minimized = false; });
        EXPECT_EQ(h.call("desktop_run_command", R"({"command":"hide"})").value(), nullptr);
        EXPECT_TRUE(h.port().window("main")->minimized && h.port().window("main")->visible);
        h.port().click_tray_item("talvor", "quit");
        h.run_until_idle();
    }
    // The store folder stays, but the record that the notice was seen is not in it yet; the next
    // block writes it.
    harnesses_.clear();
    {
        // Read in an earlier run: no more explanations.
        auto& h = harness();
        h.port().set_tray_host(false);
        ASSERT_TRUE(h.start(core::on_run_event));
        {
            // The lock is given back at the end of this block, so the close below can read the
            // record from the store.
            auto held = h.app().try_state<store::Database>()->lock();
            ASSERT_TRUE(store::upsert_control(**held, core::close_notice_key, R"({"seen":true})"));
        }
        h.port().user_close("main");
        h.run_until_idle();
        EXPECT_TRUE(h.port().window("main")->minimized);
        EXPECT_EQ(notices(h), 0);

        // With a tray host the window hides as always.
        h.port().set_tray_host(true);
        h.port().update_window("main", [](auto& w) { w.minimized = false; });
        h.port().user_close("main");
        h.run_until_idle();
        EXPECT_FALSE(h.port().window("main")->visible);
    }
}

// A page whose process has ended cannot explain: the close goes at once, and the explanation
// waits for a page that has shown it answers again.
TEST_F(StartupTest, WithoutATrayHostClosingOverAnEndedPageMinimisesAtOnce) {
    auto& h = harness();
    h.port().set_tray_host(false);
    ASSERT_TRUE(h.start(core::on_run_event));
    // Counts every desktop command, which is stricter than counting the notices: an ended page
    // must be sent nothing.
    const auto notices = [&h] { return h.emitted("desktop-command").size(); };
    h.port().end_page("main");
    h.port().user_close("main");
    h.run_until_idle();
    EXPECT_TRUE(h.port().window("main")->minimized);
    EXPECT_EQ(notices(), 0u);

    (void)h.call("plugin:webview|take_restart");
    // The call above comes from a page that works again, so the next close is held back for the
    // explanation that was still owed.
    h.port().update_window("main", [](auto& w) { w.minimized = false; });
    h.port().user_close("main");
    h.run_until_idle();
    EXPECT_FALSE(h.port().window("main")->minimized);
    EXPECT_EQ(notices(), 1u);
}

TEST_F(StartupTest, WithoutATrayHostAStartAtLogInShowsTheWindowMinimised) {
    auto& h = harness({"talvor", "--autostart"});
    h.port().set_tray_host(false);
    ASSERT_TRUE(h.start(core::on_run_event));
    const auto window = h.port().window("main").value();
    EXPECT_TRUE(window.visible && window.minimized && !window.focused);
    // Minimised before it is shown, so the window does not flash up at full size at log-in. A
    // missing "minimize" would be the end iterator and fail the comparison.
    EXPECT_LT(find_call(window.calls, "minimize"), find_call(window.calls, "show"));
}

TEST_F(StartupTest, ATrayHostThatGoesAwayBringsTheHiddenWindowBackMinimised) {
    auto& h = harness({"talvor", "--autostart"});
    ASSERT_TRUE(h.start(core::on_run_event));
    ASSERT_FALSE(h.port().window("main")->visible);
    // Reporting a host that was there all along is no change and must not bring the window up.
    h.port().set_tray_host(true);
    h.run_until_idle();
    EXPECT_FALSE(h.port().window("main")->visible);
    // With the host gone there is no tray left to open the window from, so it returns, but
    // minimised and without taking the focus.
    h.port().set_tray_host(false);
    h.run_until_idle();
    const auto window = h.port().window("main").value();
    EXPECT_TRUE(window.visible && window.minimized && !window.focused);
}

// A desktop that prevents focus stealing raises the window only with the later start's token.
TEST_F(StartupTest, ASecondStartPresentsTheWindowWithItsActivationToken) {
    auto& first = harness();
    ASSERT_TRUE(first.start(core::on_run_event));
    first.port().update_window("main", [](auto& w) { w.visible = w.focused = false; });

    auto& second = harness({"talvor"});
    // The token belongs to the port of the later start and is set before build(), because build()
    // is where the hand-over takes place.
    second.port().set_launch_activation_token("wayland-token-1");
    ASSERT_FALSE(second.build().has_value());
    first.run_until_idle();
    auto window = first.port().window("main").value();
    EXPECT_TRUE(window.visible && window.focused);
    EXPECT_EQ(window.activation_token, "wayland-token-1");

    // A start without one presents without one; a start at log-in presents nothing.
    auto& plain = harness({"talvor"});
    ASSERT_FALSE(plain.build().has_value());
    first.run_until_idle();
    // The earlier token must not be kept and used again for a start that brought none.
    EXPECT_EQ(first.port().window("main")->activation_token, std::nullopt);
    // The count before the log-in start is the yardstick: it must not grow, even though that start
    // carries a token.
    const auto presents = std::ranges::count(first.port().window("main")->calls, "set_focus");
    auto& login = harness({"talvor", "--autostart"});
    login.port().set_launch_activation_token("login-token");
    ASSERT_FALSE(login.build().has_value());
    first.run_until_idle();
    EXPECT_EQ(std::ranges::count(first.port().window("main")->calls, "set_focus"), presents);
}

TEST(LargeStack, TheContextThreadHasItsStackAndReportsAFailure) {
    auto size = core::run_with_stack<std::size_t>(core::context_stack_size, [] {
        pthread_attr_t attributes;
        // Stays 0 if the attributes cannot be read, which fails the size check below.
        std::size_t stack = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_destroy(&attributes);
        }
        return stack;
    });
    ASSERT_TRUE(size.has_value());
    // At least, not exactly: the system may give a thread more than was asked for.
    EXPECT_GE(*size, core::context_stack_size);

    // An exception that left the thread's function would end the whole program, so it has to be
    // caught there and returned with its message.
    auto failed = core::run_with_stack<int>(
        core::context_stack_size, []() -> int { throw std::runtime_error("no context"); });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, core::ThreadFailure::Kind::panicked);
    EXPECT_EQ(failed.error().message, "no context");
}

}  // namespace
