// The input sequencer: keys and button presses reach the page in the order they were made,
// whatever the page confirms when, and a page that stops answering does not hold input.
#include "framework/input_sequencer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fw = talvor::fw;
using Kind = fw::InputSequencer::Kind;
using namespace std::chrono_literals;

namespace {

class Recorder final : public fw::InputSequencerHost {
  public:
    void send_marker(unsigned id) override {
        markers.push_back(id);
        page.push_back("marker " + std::to_string(id));
    }
    void watch(bool on) override { watches.push_back(on); }
    void press_in_order() override { vouched = true; }

    // The page's part: takes an event, and notes a press the port vouched for.
    void take(const std::string& name) {
        if (vouched)
            in_order.push_back(name);
        vouched = false;
        page.push_back(name);
    }

    bool vouched = false;
    std::vector<std::string> in_order;
    std::vector<unsigned> markers;
    std::vector<bool> watches;
    // What reached the web view, in order.
    std::vector<std::string> page;
};

// A port and its page around one sequencer.
struct Harness {
    using Time = fw::InputSequencer::Clock::time_point;

    Recorder host;
    fw::InputSequencer sequencer{host, 10s};
    Time now{};

    // The port's part: hand over at once, or hold until the sequencer lets it go. The platform
    // stamps each event with the time it was made, by default now.
    void offer(Kind kind, const std::string& name,
               std::optional<fw::InputSequencer::Stamp> made = {}) {
        if (sequencer.admit(kind)) {
            host.take(name);
            return;
        }
        const auto stamp = made.value_or(static_cast<fw::InputSequencer::Stamp>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()));
        sequencer.hold(
            kind, stamp, [this, name] { host.take(name); }, now);
    }
    void type(const std::string& keys) {
        for (char key : keys)
            offer(Kind::key, std::string(1, key));
    }
    void click(const std::string& name) {
        offer(Kind::button_press, name + " down");
        offer(Kind::button_release, name + " up");
    }
    void after(std::chrono::milliseconds time) { now += time; }
    std::vector<std::string> page() const { return host.page; }
    void start() { sequencer.ready(now); }
};

class InputOrder : public ::testing::Test, protected Harness {};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(InputOrder, AClickWaitsForTheKeysTypedBeforeItAndKeysAfterItWaitForTheClick) {
    start();
    type("ab");
    click("apply");
    type("cd");
    // The click and the keys after it wait; a marker follows the keys typed before.
    EXPECT_EQ(page(), (Events{"a", "b", "marker 0"}));
    EXPECT_EQ(sequencer.held(), 4u);
    EXPECT_EQ(host.watches, (std::vector<bool>{true}));

    sequencer.marker_seen(0, now);
    // The press and release go on; the keys after them wait until the page took the click.
    EXPECT_EQ(page(), (Events{"a", "b", "marker 0", "apply down", "apply up"}));
    sequencer.button_seen(true, now);
    EXPECT_EQ(sequencer.held(), 2u);
    sequencer.button_seen(false, now);
    EXPECT_EQ(page(), (Events{"a", "b", "marker 0", "apply down", "apply up", "c", "d"}));
    EXPECT_EQ(sequencer.held(), 0u);
    EXPECT_EQ(host.watches, (std::vector<bool>{true, false}));
    EXPECT_FALSE(sequencer.deadline());
}

TEST_F(InputOrder, KeysTypedWhileTheButtonIsDownLandBetweenThePressAndTheRelease) {
    start();
    type("x");
    offer(Kind::button_press, "down");
    type("y");
    offer(Kind::button_release, "up");
    sequencer.marker_seen(0, now);
    EXPECT_EQ(page(), (Events{"x", "marker 0", "down"}));
    sequencer.button_seen(true, now);
    // The release now waits for "y" in its turn.
    EXPECT_EQ(page(), (Events{"x", "marker 0", "down", "y", "marker 1"}));
    sequencer.marker_seen(1, now);
    EXPECT_EQ(page(), (Events{"x", "marker 0", "down", "y", "marker 1", "up"}));
}

TEST_F(InputOrder, StreamsThatDoNotMeetFlowStraightThrough) {
    start();
    // Typing with the mouse moving and the wheel turning: nothing waits, no marker is sent.
    type("he");
    offer(Kind::pointer, "move");
    type("llo");
    offer(Kind::pointer, "wheel");
    type("!");
    // Clicks in a row, confirmed or not, never wait for each other.
    click("one");
    click("two");
    offer(Kind::pointer, "move");
    EXPECT_EQ(page(), (Events{"h", "e", "move", "l", "l", "o", "wheel", "!", "marker 0"}));
    sequencer.marker_seen(0, now);
    sequencer.button_seen(true, now);
    sequencer.button_seen(false, now);
    sequencer.button_seen(true, now);
    sequencer.button_seen(false, now);
    click("three");
    offer(Kind::pointer, "move");
    EXPECT_EQ(page(),
              (Events{"h", "e", "move", "l", "l", "o", "wheel", "!", "marker 0", "one down",
                      "one up", "two down", "two up", "move", "three down", "three up", "move"}));
    EXPECT_EQ(host.markers, (std::vector<unsigned>{0}));
}

TEST_F(InputOrder, PointerEventsKeepTheirPlaceBehindAHeldPress) {
    start();
    type("k");
    offer(Kind::pointer, "move 1");  // before the press: straight through
    offer(Kind::button_press, "down");
    offer(Kind::pointer, "move 2");
    offer(Kind::button_release, "up");
    offer(Kind::pointer, "move 3");
    EXPECT_EQ(page(), (Events{"k", "move 1", "marker 0"}));
    sequencer.marker_seen(0, now);
    EXPECT_EQ(page(), (Events{"k", "move 1", "marker 0", "down", "move 2", "up", "move 3"}));
}

TEST_F(InputOrder, NothingIsOrderedWithoutAPageThatAnswers) {
    // Before the page's runtime reported, everything goes straight through.
    type("a");
    click("b");
    type("c");
    EXPECT_EQ(page(), (Events{"a", "b down", "b up", "c"}));

    start();
    type("d");
    click("e");
    // A new document starts loading: what waited goes on in order, and nothing waits after.
    sequencer.page_gone();
    type("f");
    click("g");
    EXPECT_EQ(page(), (Events{"a", "b down", "b up", "c", "d", "marker 0", "e down", "e up", "f",
                              "g down", "g up"}));
    // Reports of the old document do not bring ordering back; the new one's ready does.
    sequencer.progress(now);
    sequencer.marker_seen(0, now);
    EXPECT_FALSE(sequencer.ordering());
    start();
    EXPECT_TRUE(sequencer.ordering());
}

TEST_F(InputOrder, ASlowPageKeepsTheOrderAsLongAsItShowsSignsOfLife) {
    start();
    type("abc");
    click("save");
    ASSERT_TRUE(sequencer.deadline());
    EXPECT_EQ(*sequencer.deadline(), now + 10s);
    // A page on a loaded machine takes a key every few seconds, for far longer than the limit.
    for (int i = 0; i < 12; ++i) {
        after(6s);
        sequencer.expire(now);
        sequencer.progress(now);
    }
    EXPECT_TRUE(sequencer.ordering());
    EXPECT_EQ(sequencer.held(), 2u);
    sequencer.marker_seen(0, now);
    EXPECT_EQ(page(), (Events{"a", "b", "c", "marker 0", "save down", "save up"}));
}

TEST_F(InputOrder, ASilentPageLetsHeldInputGoInOrderAndIsOrderedAgainOnceHeardFrom) {
    start();
    type("ab");
    click("ok");
    type("c");
    after(9s);
    sequencer.expire(now);
    EXPECT_EQ(sequencer.held(), 3u);
    after(1s);
    ASSERT_EQ(sequencer.deadline(), now);
    sequencer.expire(now);
    EXPECT_EQ(page(), (Events{"a", "b", "marker 0", "ok down", "ok up", "c"}));
    EXPECT_EQ(host.watches, (std::vector<bool>{true, false}));

    // Without contact nothing waits.
    click("again");
    type("d");
    EXPECT_EQ(sequencer.held(), 0u);
    // The late answer to the marker given up on brings the page back, and that marker's id is
    // not taken for the next one's.
    sequencer.marker_seen(0, now);
    EXPECT_TRUE(sequencer.ordering());
    type("e");
    click("next");
    EXPECT_EQ(host.markers, (std::vector<unsigned>{0, 1}));
    sequencer.marker_seen(0, now);
    EXPECT_EQ(sequencer.held(), 2u);
    sequencer.marker_seen(1, now);
    EXPECT_EQ(sequencer.held(), 0u);
}

TEST_F(InputOrder, ThePageHearsOfAPressThatFollowsEveryKeyBeforeItAndOfNoOther) {
    start();
    type("ab");
    click("save");
    EXPECT_TRUE(host.in_order.empty());
    sequencer.marker_seen(0, now);
    // With no key since, the next press goes at once, and in order too.
    sequencer.button_seen(true, now);
    sequencer.button_seen(false, now);
    click("again");
    EXPECT_EQ(host.in_order, (Events{"save down", "again down"}));

    // A press let go because the page went silent, or one handed over while nothing is ordered,
    // may have overtaken keys.
    sequencer.button_seen(true, now);
    sequencer.button_seen(false, now);
    type("c");
    click("late");
    after(10s);
    sequencer.expire(now);
    click("free");
    EXPECT_EQ(page(),
              (Events{"a", "b", "marker 0", "save down", "save up", "again down", "again up", "c",
                      "marker 1", "late down", "late up", "free down", "free up"}));
    EXPECT_EQ(host.in_order, (Events{"save down", "again down"}));
}

TEST_F(InputOrder, AButtonEventThePageGotNoEventForIsCoveredByTheNextOneItGot) {
    start();
    click("scrollbar");  // the page reports only the release
    sequencer.button_seen(false, now);
    type("a");
    EXPECT_EQ(page(), (Events{"scrollbar down", "scrollbar up", "a"}));
    sequencer.marker_seen(0, now);  // nothing awaited: no effect

    // A release that never reports is covered by the next press the page reports.
    offer(Kind::button_press, "x down");
    sequencer.marker_seen(0, now);
    offer(Kind::button_release, "x up");
    offer(Kind::button_press, "y down");
    sequencer.button_seen(true, now);
    type("b");
    EXPECT_EQ(sequencer.held(), 1u);
    sequencer.button_seen(true, now);
    EXPECT_EQ(page(), (Events{"scrollbar down", "scrollbar up", "a", "marker 0", "x down", "x up",
                              "y down", "b"}));
}

TEST_F(InputOrder, AnEngineDialogLetsInputGoUntilThePageAnswersAgain) {
    start();
    type("a");
    click("b");
    sequencer.lose_contact();
    EXPECT_EQ(page(), (Events{"a", "marker 0", "b down", "b up"}));
    type("c");
    EXPECT_EQ(sequencer.held(), 0u);
    EXPECT_FALSE(sequencer.deadline());
    sequencer.button_seen(false, now);  // a report from the page, late
    EXPECT_TRUE(sequencer.ordering());
    click("d");
    // "c", and "a" behind the marker given up on, may still be on their way: the click waits
    // for a marker behind them, and only then is it vouched for.
    EXPECT_EQ(page().back(), "marker 1");
    EXPECT_TRUE(host.in_order.empty());
    sequencer.marker_seen(1, now);
    EXPECT_EQ(page().back(), "d up");
    EXPECT_EQ(host.in_order, (Events{"d down"}));
}

// Whatever made the order lapse, no press is vouched for while a key handed over meanwhile, or
// one a marker given up on was sent for, has not been confirmed.
TEST_F(InputOrder, KeysHandedOverWhileNothingWasOrderedAreConfirmedBeforeAPressIsVouchedFor) {
    struct Case {
        const char* lapse;
        std::function<void(Harness&)> lose;
        std::function<void(Harness&)> regain;
        bool keys_meanwhile;
    };
    const auto silence = [](Harness& test) {
        test.after(10s);
        test.sequencer.expire(test.now);
    };
    const auto dialog = [](Harness& test) { test.sequencer.lose_contact(); };
    const auto reload = [](Harness& test) { test.sequencer.page_gone(); };
    const auto heard = [](Harness& test) { test.sequencer.progress(test.now); };
    const auto ready = [](Harness& test) { test.start(); };
    const std::vector<Case> cases{
        {"silence, keys behind the marker given up on", silence, heard, false},
        {"silence, keys typed meanwhile", silence, heard, true},
        {"engine dialog, keys typed meanwhile", dialog, heard, true},
        {"new document, keys typed while it loaded", reload, ready, true},
    };
    for (const Case& lapse : cases) {
        SCOPED_TRACE(lapse.lapse);
        Harness test;
        test.start();
        test.type("ab");
        test.click("x");  // held behind a marker for "ab"
        lapse.lose(test);
        EXPECT_FALSE(test.sequencer.ordering());
        if (lapse.keys_meanwhile)
            test.type("cd");
        lapse.regain(test);
        EXPECT_TRUE(test.sequencer.ordering());
        test.sequencer.button_seen(true, test.now);
        test.sequencer.button_seen(false, test.now);
        test.click("save");
        EXPECT_EQ(test.sequencer.held(), 2u);
        ASSERT_EQ(test.host.markers.size(), 2u);
        EXPECT_TRUE(test.host.in_order.empty());
        test.sequencer.marker_seen(test.host.markers.back(), test.now);
        EXPECT_EQ(test.host.in_order, (Events{"save down"}));
        // Confirmed now: the next press after the click goes at once, vouched for.
        test.sequencer.button_seen(true, test.now);
        test.sequencer.button_seen(false, test.now);
        test.click("again");
        EXPECT_EQ(test.host.in_order, (Events{"save down", "again down"}));
        EXPECT_EQ(test.host.markers.size(), 2u);
    }
}

// Keys that went straight through while nothing was ordered are the only ones outstanding here
// (the page had confirmed everything before): a press still waits for a marker behind them.
TEST_F(InputOrder, KeysLetThroughWhileNothingWasOrderedHoldTheNextPressUntilConfirmed) {
    struct Case {
        const char* lapse;
        std::function<void(Harness&)> run;
        Events page;
    };
    const std::vector<Case> cases{
        {"keys held behind a click, let go as an engine dialog opens",
         [](Harness& test) {
             test.click("x");
             test.type("ab");  // held until the page takes the click
             test.sequencer.lose_contact();
             test.sequencer.progress(test.now);
         },
         {"x down", "x up", "a", "b", "marker 0"}},
        {"keys typed while an engine dialog is open",
         [](Harness& test) {
             test.sequencer.lose_contact();
             test.type("ab");
             test.sequencer.progress(test.now);
         },
         {"a", "b", "marker 0"}},
        {"keys typed while a new document loads",
         [](Harness& test) {
             test.sequencer.page_gone();
             test.type("ab");
             test.start();
         },
         {"a", "b", "marker 0"}},
    };
    for (const Case& lapse : cases) {
        SCOPED_TRACE(lapse.lapse);
        Harness test;
        test.start();
        lapse.run(test);
        ASSERT_TRUE(test.sequencer.ordering());
        test.host.in_order.clear();
        test.click("save");
        EXPECT_EQ(test.page(), lapse.page);
        EXPECT_TRUE(test.host.in_order.empty());
        test.sequencer.marker_seen(0, test.now);
        EXPECT_EQ(test.host.in_order, (Events{"save down"}));
    }

    // With no key let through meanwhile, nothing is outstanding: the press goes at once.
    Harness quiet;
    quiet.start();
    quiet.sequencer.lose_contact();
    quiet.sequencer.progress(quiet.now);
    quiet.click("save");
    EXPECT_EQ(quiet.page(), (Events{"save down", "save up"}));
    EXPECT_EQ(quiet.host.in_order, (Events{"save down"}));
}

TEST_F(InputOrder, ADeliveryThatReportsBackKeepsTheOrder) {
    start();
    type("a");
    // The page answers the press from inside its hand-over (a nested loop of the toolkit).
    ASSERT_FALSE(sequencer.admit(Kind::button_press));
    sequencer.hold(
        Kind::button_press, 0,
        [this] {
            host.page.push_back("down");
            sequencer.button_seen(true, now);
        },
        now);
    type("b");
    offer(Kind::pointer, "move");
    sequencer.marker_seen(0, now);
    EXPECT_EQ(page(), (Events{"a", "marker 0", "down", "b", "move"}));
    EXPECT_EQ(sequencer.held(), 0u);
    EXPECT_FALSE(sequencer.deadline());
}

// A window manager that looks at each press before the window hands it on late, while the keys
// typed after it go straight to the window: they show its button down, and wait for it.
TEST_F(InputOrder, KeysMadeAfterAPressStillOnItsWayWaitForItAndItGoesAheadOfThem) {
    start();
    offer(Kind::key, "a", 100);
    offer(Kind::key, "b", 110);
    // The click at 200 reaches the port after the keys typed at 300 and 310.
    offer(Kind::key_after_unseen_press, "0", 300);
    offer(Kind::key, "9", 310);
    EXPECT_EQ(page(), (Events{"a", "b"}));
    EXPECT_EQ(*sequencer.deadline(), now + fw::InputSequencer::default_press_limit);
    offer(Kind::button_press, "due down", 200);
    offer(Kind::button_release, "due up", 200);
    EXPECT_EQ(page(), (Events{"a", "b", "marker 0"}));
    sequencer.marker_seen(0, now);
    EXPECT_EQ(page(), (Events{"a", "b", "marker 0", "due down", "due up"}));
    EXPECT_EQ(host.in_order, (Events{"due down"}));
    sequencer.button_seen(true, now);
    sequencer.button_seen(false, now);
    EXPECT_EQ(page(), (Events{"a", "b", "marker 0", "due down", "due up", "0", "9"}));
    EXPECT_EQ(sequencer.held(), 0u);

    // A key typed while the button is held stays ahead of the release made after it.
    host.page.clear();
    offer(Kind::key_after_unseen_press, "x", 500);
    offer(Kind::button_press, "drag down", 450);
    offer(Kind::button_release, "drag up", 600);
    // "0" and "9" first, then the press, "x", and the release.
    sequencer.marker_seen(1, now);
    sequencer.button_seen(true, now);
    sequencer.marker_seen(2, now);
    EXPECT_EQ(page(), (Events{"marker 1", "drag down", "x", "marker 2", "drag up"}));
}

TEST_F(InputOrder, APressThatDoesNotComeOrComesLaterThanTheKeysDoesNotHoldThemLong) {
    start();
    // The button was held down from outside the view: no press of its comes.
    offer(Kind::key_after_unseen_press, "a", 100);
    offer(Kind::key, "b", 110);
    after(2s);
    sequencer.expire(now);
    EXPECT_TRUE(page().empty());
    after(1s);
    ASSERT_EQ(sequencer.deadline(), now);
    sequencer.expire(now);
    EXPECT_EQ(page(), (Events{"a", "b"}));
    EXPECT_TRUE(sequencer.ordering());

    // The press awaited went elsewhere; the next one comes, made after the keys: it stays
    // behind them and waits for them as any press does.
    host.page.clear();
    offer(Kind::key_after_unseen_press, "c", 5000);
    offer(Kind::button_press, "ok down", 5100);
    EXPECT_EQ(page(), (Events{"c", "marker 0"}));
    sequencer.marker_seen(0, now);
    EXPECT_EQ(page(), (Events{"c", "marker 0", "ok down"}));

    // Nothing waits while the page does not answer.
    sequencer.page_gone();
    host.page.clear();
    offer(Kind::key_after_unseen_press, "d", 6000);
    EXPECT_EQ(page(), (Events{"d"}));
}

// Before the program ends: what the page is told comes after every key the person typed.
TEST_F(InputOrder, AFlushWaitsForEveryKeyHandedOverOrHeldToReachThePage) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> before;  // what was typed and clicked
        // The page's answers, one at a time, until the flush must have gone on.
        std::vector<std::function<void(Harness&)>> answers;
        Events page;  // what reached the page before the flush went on
    };
    const auto marker = [](unsigned id) {
        return [id](Harness& h) { h.sequencer.marker_seen(id, h.now); };
    };
    const auto button = [](bool press) {
        return [press](Harness& h) { h.sequencer.button_seen(press, h.now); };
    };
    const std::vector<Case> cases{
        {"nothing typed", [](Harness& h) { h.start(); }, {}, {}},
        {"keys on their way",
         [](Harness& h) {
             h.start();
             h.type("ab");
         },
         {marker(0)},
         {"a", "b", "marker 0"}},
        {"keys held behind a click",
         [](Harness& h) {
             h.start();
             h.type("a");
             h.click("ok");
             h.type("b");
         },
         {marker(0), button(true), button(false), marker(1)},
         {"a", "marker 0", "ok down", "ok up", "b", "marker 1"}},
        {"keys typed while no page was ready", [](Harness& h) { h.type("ab"); }, {}, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.before(h);
        bool flushed = false;
        h.sequencer.flush([&] {
            flushed = true;
            h.host.page.push_back("flushed");
        });
        for (const auto& answer : c.answers) {
            EXPECT_FALSE(flushed) << "went on before the page had every key";
            answer(h);
        }
        EXPECT_TRUE(flushed);
        auto expected = c.page;
        expected.push_back("flushed");
        EXPECT_EQ(h.page(), expected);
    }
}

TEST_F(InputOrder, AFlushGoesOnWhenThePageGoesOrStopsAnsweringAndKeysTypedMeanwhileAreCovered) {
    start();
    type("ab");
    int flushed = 0;
    sequencer.flush([&] { ++flushed; });
    // A key typed while the marker is on its way needs one more behind it.
    type("c");
    sequencer.marker_seen(0, now);
    EXPECT_EQ(flushed, 0);
    EXPECT_EQ(page(), (Events{"a", "b", "marker 0", "c", "marker 1"}));
    sequencer.marker_seen(1, now);
    EXPECT_EQ(flushed, 1);

    // The page process ends before it answers: nothing is left to wait for.
    type("d");
    sequencer.flush([&] { ++flushed; });
    EXPECT_EQ(flushed, 1);
    sequencer.page_gone();
    EXPECT_EQ(flushed, 2);

    // An engine dialog takes the page's input away: the same.
    start();
    type("e");
    sequencer.flush([&] { ++flushed; });
    EXPECT_EQ(flushed, 2);
    sequencer.lose_contact();
    EXPECT_EQ(flushed, 3);
}

// Whoever waits for a flush (the end of the program) tells a page that works through many keys
// from one that stopped by the page's reports, which it sends only while it is watched.
TEST_F(InputOrder, ThePageIsWatchedWhileAFlushWaitsForItsKeys) {
    start();
    sequencer.flush([] {});
    EXPECT_TRUE(host.watches.empty()) << "nothing on its way: nothing to watch";

    type("abc");
    bool flushed = false;
    sequencer.flush([&] { flushed = true; });
    EXPECT_EQ(host.watches, (std::vector<bool>{true}));
    sequencer.progress(now);
    EXPECT_FALSE(flushed);
    sequencer.marker_seen(0, now);
    EXPECT_TRUE(flushed);
    EXPECT_EQ(host.watches, (std::vector<bool>{true, false}));

    // The page goes before it answers: the watch ends with the wait.
    type("d");
    sequencer.flush([] {});
    sequencer.page_gone();
    EXPECT_EQ(host.watches, (std::vector<bool>{true, false, true, false}));
}
