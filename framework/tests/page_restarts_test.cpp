// A window whose page process ends: the count that decides between loading the page again and
// the window's own message, and what the application does with each on the headless port.
#include <gtest/gtest.h>

#include "framework/headless/harness.hpp"
#include "framework/page_restarts.hpp"

namespace fw = talvor::fw;
using fw::headless::HeadlessHarness;
using namespace std::chrono_literals;

// Each row pairs the moments at which the page ends with the answers expected from page_ended, in
// the same order; true means load again. The edge is exclusive: with ends at 0, 30 and 59 seconds
// the first is 59 seconds old and still counts, so the third is refused, while at 0, 30 and 60 it
// is exactly a minute old and drops out, leaving two.
TEST(PageRestarts, ThirdEndWithinAMinuteStopsTheReloads) {
    struct Case {
        const char* name;
        std::vector<std::chrono::seconds> ends;
        std::vector<bool> reloads;
    };
    const Case cases[] = {
        {"three quick ends", {0s, 1s, 2s}, {true, true, false}},
        {"the third just inside the minute", {0s, 30s, 59s}, {true, true, false}},
        {"the first end a minute old no longer counts", {0s, 30s, 60s}, {true, true, true}},
        {"ends a minute apart never stop", {0s, 60s, 120s, 180s}, {true, true, true, true}},
        {"a burst after quiet ones", {0s, 100s, 101s, 102s}, {true, true, true, false}},
    };
    for (const auto& c : cases) {
        // A fresh counter for each row, since earlier ends would otherwise count against the next
        // row, which starts again from the same moment.
        fw::PageRestarts restarts;
        const auto start = fw::PageRestarts::Clock::time_point{} + 1h;
        std::vector<bool> seen;
        for (auto at : c.ends)
            seen.push_back(restarts.page_ended(start + at));
        EXPECT_EQ(seen, c.reloads) << c.name;
    }
}

// The ends at 3 and 4 seconds lie within a minute of the first three, so they are accepted only
// because reset forgets those. The refusal at 5 seconds shows that the limit itself still holds
// afterwards.
TEST(PageRestarts, ResetStartsTheCountAfresh) {
    fw::PageRestarts restarts;
    const auto at = fw::PageRestarts::Clock::time_point{} + 1h;
    EXPECT_TRUE(restarts.page_ended(at));
    EXPECT_TRUE(restarts.page_ended(at + 1s));
    EXPECT_FALSE(restarts.page_ended(at + 2s));
    restarts.reset();
    EXPECT_TRUE(restarts.page_ended(at + 3s));
    EXPECT_TRUE(restarts.page_ended(at + 4s));
    EXPECT_FALSE(restarts.page_ended(at + 5s));
}

namespace {

// The test of repeated ends compares the shown message with these same four strings, so the two
// places must change together.
fw::Builder with_message() {
    fw::Builder builder;
    builder.page_stopped_message({"It keeps stopping", "Saved work is kept.", "Reload", "Quit"});
    return builder;
}

}  // namespace

TEST(PageEnds, ThePageIsLoadedAgainAndHearsWhyOnce) {
    HeadlessHarness h(with_message());
    ASSERT_TRUE(h.start());
    // Null is the answer when no restart is waiting to be told.
    EXPECT_EQ(h.call("plugin:webview|take_restart").value(), nullptr);

    h.port().end_page("main", fw::PageEnd::crashed);
    // Set before the loop runs, so the count is in place when the end is handled; it comes back
    // below as keysLost.
    h.port().update_window("main", [](auto& w) { w.keys_while_away = 4; });
    h.run_until_idle();
    auto window = h.port().window("main").value();
    EXPECT_EQ(window.page_reloads, 1u);
    EXPECT_FALSE(window.page_stopped);
    // Stays true after the reload until the page itself calls take_restart.
    EXPECT_EQ(h.app().window("main")->page_lost(), true);

    EXPECT_EQ(h.call("plugin:webview|take_restart").value(),
              (fw::Json{{"reason", "crashed"}, {"keysLost", 4}}));
    // The page's call shows it answers; a later load of the page is not told again.
    EXPECT_EQ(h.app().window("main")->page_lost(), false);
    EXPECT_EQ(h.call("plugin:webview|take_restart").value(), nullptr);

    // A second end still reloads. Its keysLost of 0 shows that the 4 from the first end is not
    // carried over.
    h.port().end_page("main", fw::PageEnd::out_of_memory);
    h.run_until_idle();
    EXPECT_EQ(h.port().window("main")->page_reloads, 2u);
    EXPECT_EQ(h.call("plugin:webview|take_restart").value(),
              (fw::Json{{"reason", "out_of_memory"}, {"keysLost", 0}}));
}

TEST(PageEnds, RepeatedEndsShowTheMessageWhoseReloadStartsTheCountAfresh) {
    HeadlessHarness h(with_message());
    ASSERT_TRUE(h.start());
    // The first two ends each load the page and the third shows the message instead, so
    // page_reloads stops at 2.
    for (int i = 0; i < 3; ++i)
        h.port().end_page("main");
    h.run_until_idle();
    auto window = h.port().window("main").value();
    EXPECT_EQ(window.page_reloads, 2u);
    EXPECT_EQ(
        window.page_stopped,
        (fw::PageStoppedMessage{"It keeps stopping", "Saved work is kept.", "Reload", "Quit"}));
    // The window was hidden in the tray: the person must see that its page has stopped.
    EXPECT_TRUE(window.visible && window.focused && !window.minimized);

    // Choosing to reload loads the page a third time, takes the message down and clears the count
    // of ends.
    h.port().choose("main", fw::PageChoice::reload);
    h.run_until_idle();
    window = h.port().window("main").value();
    EXPECT_EQ(window.page_reloads, 3u);
    EXPECT_FALSE(window.page_stopped);
    EXPECT_EQ(h.call("plugin:webview|take_restart").value()["reason"], "crashed");

    // Two more ends are loaded again as the first two were; a stray choice changes nothing.
    h.port().choose("main", fw::PageChoice::reload);
    h.port().end_page("main");
    h.port().end_page("main");
    h.run_until_idle();
    window = h.port().window("main").value();
    // The 3 loads so far plus one for each of the two new ends; had the stray choice loaded the
    // page too, this would be 6.
    EXPECT_EQ(window.page_reloads, 5u);
    EXPECT_FALSE(window.page_stopped);
    h.port().end_page("main");
    h.run_until_idle();
    EXPECT_TRUE(h.port().window("main")->page_stopped);
    // The third end since the chosen reload brings the message back without another load.
    EXPECT_EQ(h.port().window("main")->page_reloads, 5u);
}

// The choice is made after a single end, before the loop has run. The exact list of events shows
// that quitting asks for an exit once, after ready, and the status is 0.
TEST(PageEnds, QuitWhereNoPageAnswersEndsTheProgramThroughItsExit) {
    std::vector<fw::RunEvent::Kind> kinds;
    HeadlessHarness h;
    ASSERT_TRUE(h.start([&](fw::App&, const fw::RunEvent& event) { kinds.push_back(event.kind); }));
    h.port().end_page("main");
    h.port().choose("main", fw::PageChoice::quit);
    h.run_until_idle();
    EXPECT_EQ(kinds, (std::vector{fw::RunEvent::Kind::ready, fw::RunEvent::Kind::exit_requested}));
    EXPECT_EQ(h.exit_status(), 0);
}

TEST(PageEnds, TheMessageSpeaksOfTheProductByDefault) {
    HeadlessHarness h;
    ASSERT_TRUE(h.start());
    for (int i = 0; i < 3; ++i)
        h.port().end_page("main");
    h.run_until_idle();
    const auto shown = h.port().window("main")->page_stopped.value();
    EXPECT_EQ(shown, fw::default_page_stopped_message(h.app().context().identity.product_name));
    // The comparison above would also hold if the default text left the name out, so the quit
    // label is searched for it.
    EXPECT_NE(shown.quit.find(h.app().context().identity.product_name), std::string::npos);
}
