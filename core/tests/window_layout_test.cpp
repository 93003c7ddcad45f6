// Window layout on the headless port: restoring stored records, reading the geometry, the
// saver's quiet period on a manual clock, and the save on exit.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "core/startup.hpp"
#include "core/window_layout.hpp"
#include "framework/headless/harness.hpp"
#include "store/local_store.hpp"
#include "store/tests/test_folder.hpp"

using namespace talvor;
using namespace std::chrono_literals;
using fw::headless::HeadlessHarness;
using store::testing::TestFolder;

namespace {

// Virtual time for the saver: sleep() returns once the test has advanced the clock far enough.
class ManualClock {
  public:
    // The returned function holds a plain pointer to this clock and is called from detached saver
    // threads, so the clock has to outlive the last saver.
    core::LayoutSleep sleeper() {
        return [this](std::chrono::milliseconds duration) { sleep(duration); };
    }

    // Wakes every sleeper, and each compares the new time with its own due time, so one step may
    // let several go or none.
    void advance(std::chrono::milliseconds step) {
        std::lock_guard lock(mutex_);
        now_ += step;
        wake_.notify_all();
    }
    std::chrono::milliseconds now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Lets every sleeper go for good (end of a test).
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }
    // Every one of `expected` sleepers is asleep and not yet due.
    bool all_asleep(int expected) const {
        std::lock_guard lock(mutex_);
        // A saver that is counted but has not reached sleep() yet, or has left it and is saving,
        // makes the numbers differ.
        if (static_cast<int>(wakes_.size()) != expected)
            return false;
        // An entry stays in the set until its thread really runs again, so the earliest due time
        // is checked as well: due at 400 ms with the clock at 400 ms gives false.
        return wakes_.empty() || *wakes_.begin() > now_;
    }

  private:
    void sleep(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex_);
        const auto due = now_ + duration;
        // A multiset, because two sleepers may share a due time. Erasing through the iterator
        // removes just this sleeper's entry, and inserts by others leave it valid.
        auto entry = wakes_.insert(due);
        wake_.wait(lock, [&] { return released_ || now_ >= due; });
        wakes_.erase(entry);
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::milliseconds now_{0};
    std::multiset<std::chrono::milliseconds> wakes_;
    // Nothing sets this back to false, so after release() every later sleep() returns at once.
    bool released_ = false;
};

// Runs an App on the headless port over a store in a temporary folder. A test calls start(),
// changes the window, then settles before it reads the store or moves the clock, so that saver
// threads and test take turns.
class LayoutTest : public ::testing::Test {
  protected:
    // The savers are detached and cannot be joined, so their count is watched instead. The loop
    // has to keep running meanwhile, because a saver's window calls wait for it. All this happens
    // before the members the savers use are destroyed.
    ~LayoutTest() override {
        clock_.release();
        if (harness_) {
            // Null when the restore failed, since the state is managed as its last step; then no
            // saver can have started.
            auto* state = harness_->app().try_state<core::WindowLayoutState>();
            if (state != nullptr) {
                harness_->run_until([&] { return state->live_savers.load() == 0; });
            }
        }
    }

    // Builds the App with the store (holding `stored` as the layout record, if any), lets the
    // test adjust the window, then runs the restore as the start-up hook.
    std::expected<void, std::string> start(
        std::optional<std::string> stored,
        std::function<void(fw::headless::WindowRecord&)> adjust = {}) {
        auto connection = store::open_local_store(temp_.path() / "store");
        EXPECT_TRUE(connection.has_value());
        if (stored) {
            // Written before the App exists, so the restore finds the record on its first read.
            EXPECT_TRUE(store::upsert_control(*connection, core::window_layout_key, *stored));
        }
        fw::Builder builder;
        builder.manage<store::Database>(std::move(*connection));
        builder.setup(
            [this](fw::App& app) { return core::restore_window_layout(app, clock_.sleeper()); });
        builder.on_window_event(core::on_window_event);
        harness_ = std::make_unique<HeadlessHarness>(std::move(builder));
        EXPECT_TRUE(harness_->build());
        // The window exists once build() has returned, while the restore runs in start(). Changes
        // made here, such as a monitor or a failing call, are therefore what the restore meets.
        if (adjust)
            harness_->port().update_window("main", adjust);
        return harness_->start(core::on_run_event);
    }

    fw::headless::WindowRecord window() { return harness_->port().window("main").value(); }
    // Only for use after a successful start(); a failed restore leaves no state to dereference.
    core::WindowLayoutState& state() {
        return *harness_->app().try_state<core::WindowLayoutState>();
    }
    store::Database& db() { return *harness_->app().try_state<store::Database>(); }

    std::optional<std::string> stored() {
        auto held = db().lock();
        return store::sql::read_text(**held, "SELECT body FROM control WHERE key=?",
                                     core::window_layout_key)
            .value();
    }

    // A counter that moves whenever the App's connection commits.
    std::int64_t commits() {
        // SQLite's data_version changes only for commits made by other connections, and its values
        // compare only within one connection. Hence a separate observer that is kept between
        // calls.
        if (!observer_) {
            observer_ = std::make_unique<store::sql::Connection>(
                store::sql::Connection::open(temp_.path() / "store" / "talvor.sqlite3",
                                             SQLITE_OPEN_READWRITE)
                    .value());
        }
        return store::sql::read_int64(*observer_, "PRAGMA data_version", std::nullopt)
            .value()
            .value();
    }

    // Runs the loop until every saver is asleep or gone (window calls of a saver wait for it).
    void settle() {
        // The saver count is read afresh on each pass, as a saver may end meanwhile. It is raised
        // before the thread starts, so a new saver is waited for even before it first sleeps; with
        // no savers the wait ends at once.
        ASSERT_TRUE(
            harness_->run_until([&] { return clock_.all_asleep(state().live_savers.load()); }));
    }

    void resize(std::uint32_t width, std::uint32_t height) {
        harness_->port().user_resize("main", {width, height});
        harness_->run_until_idle();
        // A saver that reached sleep() only after the next advance would count its delay from the
        // later time.
        settle();
    }

    TestFolder temp_;
    // Declared before harness_, so the clock and the folder are destroyed after the App.
    ManualClock clock_;
    std::unique_ptr<HeadlessHarness> harness_;
    std::unique_ptr<store::sql::Connection> observer_;
};

TEST_F(LayoutTest, StoredRecordsRestoreToTheirSizeOrTheDefault) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<fw::Monitor> monitor;
        double scale;
        fw::PhysicalSize inner;  // physical pixels after the restore
        bool maximized;
    };
    const fw::Monitor full_hd{{1920, 1080}, 1.0};
    // A rejected size takes the maximized flag with it: 859 is one below the minimum width, 16385
    // one above the maximum. For the monitor limit, 3840x2160 at scale 2.0 is 1920x1080 logical,
    // so a stored 2000x1500 becomes 1920x1080, or 3840x2160 physical.
    const std::vector<Case> cases = {
        {std::nullopt, full_hd, 1.0, {1100, 750}, false},
        {R"({"width":1300,"height":900,"maximized":false})", full_hd, 1.0, {1300, 900}, false},
        {R"({"maximized":true,"width":1300.4,"height":900,"extra":1})",
         full_hd,
         1.0,
         {1300, 900},
         true},
        {R"([1300,900,true])", full_hd, 1.0, {1300, 900}, true},
        {R"([1300,900])", full_hd, 1.0, {1100, 750}, false},
        {R"({"width":859,"height":900,"maximized":true})", full_hd, 1.0, {1100, 750}, false},
        {R"({"width":16385,"height":900,"maximized":true})", full_hd, 1.0, {1100, 750}, false},
        {R"({"width":1300,"height":599,"maximized":true})", full_hd, 1.0, {1100, 750}, false},
        {R"({"width":1e400,"height":900,"maximized":false})", full_hd, 1.0, {1100, 750}, false},
        {R"({"width":"1300","height":900,"maximized":false})", full_hd, 1.0, {1100, 750}, false},
        {R"({"width":1300,"height":900})", full_hd, 1.0, {1100, 750}, false},
        {R"(null)", full_hd, 1.0, {1100, 750}, false},
        // Limited to the monitor's logical size, never below the minimum size.
        {R"({"width":2000,"height":1500,"maximized":false})", full_hd, 1.0, {1920, 1080}, false},
        {R"({"width":2000,"height":1500,"maximized":false})",
         fw::Monitor{{800, 500}, 1.0},
         1.0,
         {860, 600},
         false},
        {R"({"width":2000,"height":1500,"maximized":false})",
         fw::Monitor{{3840, 2160}, 2.0},
         2.0,
         {3840, 2160},
         false},
        {R"({"width":2000,"height":1500,"maximized":false})",
         std::nullopt,
         1.0,
         {2000, 1500},
         false},
        {R"({"width":1300,"height":900,"maximized":false})", full_hd, 1.5, {1950, 1350}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>"));
        clock_.release();
        // The App and the observer hold the database open, so both go before the folder is
        // removed.
        harness_.reset();
        observer_.reset();
        std::filesystem::remove_all(temp_.path() / "store");
        ASSERT_TRUE(start(c.stored, [&](fw::headless::WindowRecord& w) {
            w.monitor = c.monitor;
            w.scale_factor = c.scale;
        }));
        const auto w = window();
        // The restore passes an outer size with the frame added, so a match here also shows that
        // the frame was counted once.
        EXPECT_EQ(w.inner_size, c.inner);
        EXPECT_EQ(w.maximized, c.maximized);
        auto centred = std::ranges::find(w.calls, "center");
        ASSERT_NE(centred, w.calls.end());
        // Centring depends on the final size. A missing set_outer_size call fails too, because
        // find() then gives the end, which is past centred.
        EXPECT_LT(std::ranges::find(w.calls, "set_outer_size"), centred);
        EXPECT_FALSE(w.visible);
        auto placement = state().placement.lock();
        EXPECT_EQ((*placement)->maximized, c.maximized);
        // The state keeps the limited but unrounded logical size: 1300.4 stays 1300.4 and only its
        // pixel size rounds to 1300.
        EXPECT_DOUBLE_EQ(std::round((*placement)->width * c.scale), c.inner.width);
    }
}

TEST_F(LayoutTest, AWindowSystemFailureStopsTheRestore) {
    for (const char* operation :
         {"current_monitor", "scale_factor", "outer_frame", "set_outer_size", "center"}) {
        SCOPED_TRACE(operation);
        harness_.reset();
        std::filesystem::remove_all(temp_.path() / "store");
        auto started = start(std::nullopt,
                             [&](fw::headless::WindowRecord& w) { w.failing.insert(operation); });
        EXPECT_FALSE(started.has_value());
        // The state is managed only after the last window call succeeds.
        EXPECT_EQ(harness_->app().try_state<core::WindowLayoutState>(), nullptr);
    }
    harness_.reset();
    std::filesystem::remove_all(temp_.path() / "store");
    // maximize is only asked for when the stored placement was maximized.
    EXPECT_FALSE(start(R"([1300,900,true])",
                       [](fw::headless::WindowRecord& w) { w.failing.insert("maximize"); }));
}

TEST_F(LayoutTest, GeometryKeepsTheNormalSizeWhileMaximizedOrMinimized) {
    ASSERT_TRUE(start(std::nullopt, [](fw::headless::WindowRecord& w) { w.scale_factor = 2.0; }));
    // At scale 2.0 this is 1300x900 logical.
    harness_->port().update_window("main", [](auto& w) { w.inner_size = {2600, 1800}; });
    core::save_window_layout(harness_->app());
    EXPECT_EQ(stored(), R"({"width":1300.0,"height":900.0,"maximized":false})");

    // While maximized only the flag is taken over; the 3840x2100 must not replace the normal size.
    harness_->port().update_window("main", [](auto& w) {
        w.maximized = true;
        w.inner_size = {3840, 2100};
    });
    core::save_window_layout(harness_->app());
    EXPECT_EQ(stored(), R"({"width":1300.0,"height":900.0,"maximized":true})");

    // The minimized check comes first, so the cleared maximized flag is not read and the record
    // still says true.
    harness_->port().update_window("main", [](auto& w) {
        w.maximized = false;
        w.minimized = true;
        w.inner_size = {0, 0};
    });
    core::save_window_layout(harness_->app());
    EXPECT_EQ(stored(), R"({"width":1300.0,"height":900.0,"maximized":true})");

    // A size below the minimum and a failing query change nothing either, the flag included.
    harness_->port().update_window("main", [](auto& w) {
        // 1000x1000 at scale 2.0 is 500x500 logical, under the 860x600 minimum.
        w.minimized = false;
        w.inner_size = {1000, 1000};
    });
    core::save_window_layout(harness_->app());
    EXPECT_EQ(stored(), R"({"width":1300.0,"height":900.0,"maximized":true})");
    harness_->port().update_window("main", [](auto& w) {
        // 1500x1000 logical would be usable, so only the failing query keeps it out.
        w.inner_size = {3000, 2000};
        w.failing.insert("scale_factor");
    });
    core::save_window_layout(harness_->app());
    EXPECT_EQ(stored(), R"({"width":1300.0,"height":900.0,"maximized":true})");

    // The next run maximizes a window of the stored normal size.
    harness_->port().update_window("main", [](auto& w) {
        w.failing.clear();
        w.maximized = true;
    });
    core::save_window_layout(harness_->app());
    clock_.release();
    harness_.reset();
    auto connection = store::open_local_store(temp_.path() / "store");
    const auto record = store::sql::read_text(*connection, "SELECT body FROM control WHERE key=?",
                                              core::window_layout_key)
                            .value();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(core::parse_placement(*record), (core::Placement{1300, 900, true}));
}

// The saver sleeps one full delay at a time and saves after the first in which the change count
// stood still. The write thus falls between one and two delays after the last resize.
TEST_F(LayoutTest, ResizingForTwoSecondsWritesOnceAfterTheQuietPeriod) {
    ASSERT_TRUE(start(std::nullopt));
    const auto before = commits();
    std::uint32_t width = 1200;
    for (auto t = 0ms; t <= 2000ms; t += 50ms) {
        resize(++width, 800);
        EXPECT_EQ(commits(), before) << "written while resizing, at " << t.count() << " ms";
        // No advance after the final resize, so last_resize is exactly its time, 2000 ms.
        if (t < 2000ms) {
            clock_.advance(50ms);
            settle();
        }
    }
    const auto last_resize = clock_.now();
    std::optional<std::chrono::milliseconds> written_at;
    int writes = 0;
    auto seen = commits();
    // Runs well past the 800 ms bound so that a second write would be counted.
    while (clock_.now() < last_resize + 1500ms) {
        clock_.advance(10ms);
        // Lets a woken saver finish its save before the commits are compared.
        settle();
        if (const auto now = commits(); now != seen) {
            ++writes;
            seen = now;
            if (!written_at)
                written_at = clock_.now() - last_resize;
        }
    }
    EXPECT_EQ(writes, 1);
    ASSERT_TRUE(written_at.has_value());
    EXPECT_GE(*written_at, 400ms);
    EXPECT_LE(*written_at, 800ms);
    EXPECT_EQ(stored(),
              R"({"width":)" + std::to_string(width) + R"(.0,"height":800.0,"maximized":false})");
    EXPECT_FALSE(state().saver_running.load());
}

TEST_F(LayoutTest, QuittingRightAfterAResizeStoresTheNewSize) {
    ASSERT_TRUE(start(std::nullopt));
    resize(1500, 950);
    clock_.advance(100ms);
    settle();
    EXPECT_EQ(stored(), std::nullopt);
    // The clock stands still from here with the saver asleep, so the record can only come from the
    // exit save.
    harness_->app().exit(0);
    harness_->run_until_idle();
    EXPECT_EQ(stored(), R"({"width":1500.0,"height":950.0,"maximized":false})");
}

TEST_F(LayoutTest, PlacementParsingAndWriting) {
    // The numbers are doubles, hence 1100.0, and the ordered JSON type keeps this key order.
    EXPECT_EQ(core::placement_json({1100, 750, false}),
              R"({"width":1100.0,"height":750.0,"maximized":false})");
    EXPECT_EQ(core::parse_placement(core::placement_json({1234.5, 600, true})),
              (core::Placement{1234.5, 600, true}));
    EXPECT_EQ(core::parse_placement("{oops"), std::nullopt);
    EXPECT_EQ(core::parse_placement(R"([1300,900,"true"])"), std::nullopt);
    EXPECT_EQ(core::parse_placement(R"([1300,900,true,1])"), std::nullopt);
    // Both limits are inclusive.
    EXPECT_TRUE(core::usable_size(860, 600));
    EXPECT_TRUE(core::usable_size(16384, 16384));
    EXPECT_FALSE(core::usable_size(std::numeric_limits<double>::quiet_NaN(), 700));
    EXPECT_FALSE(core::usable_size(1000, std::numeric_limits<double>::infinity()));
}

}  // namespace
