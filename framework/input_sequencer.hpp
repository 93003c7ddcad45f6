// Keeps the keys and the button presses of one web view in the order the person made them.
//
// A web engine may queue key events and pointer events apart and hand each queue's next event
// to the page only once the page has taken the one before, so that while the page is busy a
// click overtakes the keys typed before it (and keys typed after a click overtake the click).
// The port sees both streams in one order, before the engine does: it offers each event here
// first, and an event goes on at once unless events of the other stream were handed over and
// the page has not yet shown that it took them. Then that event and every one after it wait,
// in order, until the page confirms, and go on in order.
//
// How the page confirms:
// - keys: the port puts a marker key into the engine's key queue behind the keys handed over,
//   and the page's runtime swallows it and reports its id (marker_seen);
// - button presses and releases: the runtime reports each it receives (button_seen).
//
// A press handed over while the order holds comes after every key handed over before it has
// reached the page; the port tells the page so just before (press_in_order), so that a save
// the press starts need not wait for keys that might still be on their way.
//
// The port may also get a press after keys that were made after it: a window manager that takes
// presses before the window (to focus or raise it) hands each on once it has looked at it, and
// keys go straight to the window meanwhile, more so while the machine is loaded. Such keys
// still show the button down, so the port can tell that a press is on its way: they wait for
// it, and it goes ahead of them (as does its release, when made before them) by the times the
// platform stamped on the events. A press that never comes is waited for `press_limit`.
//
// A page that never answers must not hold input for ever: a wait gives up once the page has
// shown no sign of life (any report of its runtime) for `quiet_limit`, however long the wait
// has lasted, so that a page slowed down by a loaded machine keeps its order while a page that
// lost a marker or hangs lets the input go. After giving up, or while no page with the runtime
// is shown, input goes straight through until the runtime is heard from again; the keys handed
// over meanwhile, and those behind a marker given up on, still count as unconfirmed, so that the
// first press after that waits for a marker behind them before it is vouched for.
//
// Before the program ends, the page must have every key the person typed: flush() waits until
// the held events have gone on and a marker behind every key handed over has come back.
//
// Event-loop thread only. Nothing here touches the platform: the port hands over and holds
// its own events (held ones as closures), and arms a timer for deadline().
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace talvor::fw {

// What a sequencer asks of its port.
class InputSequencerHost {
  public:
    virtual ~InputSequencerHost() = default;
    // Puts marker `id` into the web view's key queue, behind every key handed over so far.
    virtual void send_marker(unsigned id) = 0;
    // Asks the page's runtime to report the input it takes while a wait lasts (on) or no more.
    virtual void watch(bool on) = 0;
    // Tells the page that the button press handed over next comes after every key handed over
    // before it has reached the page.
    virtual void press_in_order() = 0;
};

class InputSequencer {
  public:
    using Clock = std::chrono::steady_clock;

    enum class Kind : std::uint8_t {
        key,             // a key press or release
        button_press,    // a primary, middle or secondary button going down
        button_release,  // one of them coming up
        pointer,         // motion, wheel, crossing, other buttons: ordered, never confirmed
        // A key made while a button was down that no button event offered here accounts for:
        // that button's press is still on its way.
        key_after_unseen_press,
    };
    // When the platform made an event, in its own milliseconds; the count wraps around.
    using Stamp = std::uint32_t;

    // Markers cycle through this many ids, so that a late answer to a marker given up on
    // is not taken for the one awaited.
    static constexpr unsigned marker_ids = 8;
    static constexpr std::chrono::milliseconds default_quiet_limit{10'000};
    static constexpr std::chrono::milliseconds default_press_limit{3'000};

    explicit InputSequencer(InputSequencerHost& host,
                            std::chrono::milliseconds quiet_limit = default_quiet_limit,
                            std::chrono::milliseconds press_limit = default_press_limit);
    InputSequencer(const InputSequencer&) = delete;
    InputSequencer& operator=(const InputSequencer&) = delete;

    // Whether an event of this kind may go to the web view now. True: it counts as handed over
    // and the caller hands it over at once. False: the caller passes it to hold() next.
    bool admit(Kind kind);
    // Keeps an event that admit() refused; `deliver` hands it to the web view when its turn
    // comes (it may be dropped unrun when the sequencer goes). `made` places a late button event
    // ahead of the keys made after it that wait for it.
    void hold(Kind kind, Stamp made, std::move_only_function<void()> deliver,
              Clock::time_point now);

    // The page's runtime reports.
    void ready(Clock::time_point now);  // a new document with the runtime started
    void marker_seen(unsigned id, Clock::time_point now);
    void button_seen(bool press, Clock::time_point now);
    void progress(Clock::time_point now);  // the page took some input while a wait lasts

    // The document went (a new one is loading, the web process ended): nothing is ordered
    // until a new one reports ready(). Held input goes on at once, in order.
    void page_gone();
    // The page cannot answer for a while (a modal dialog of the engine's own): held input goes
    // on at once and nothing is ordered until the runtime is heard from again.
    void lose_contact();

    // Calls `then` once every key handed over so far, and every event held now, has reached the
    // page, as a marker behind them confirms; the page is watched meanwhile (its progress through
    // them is reported as while held input waits). At once when nothing is on its way, or when no
    // page could confirm it (none is ready, or contact was lost); a page that goes meanwhile
    // ends the wait too. A page that stays silent holds `then` until the sequencer goes (it is
    // then dropped unrun): the caller bounds its own wait.
    void flush(std::move_only_function<void()> then);

    // When the current wait gives up unless the page shows a sign of life before (or, while a
    // press on its way is waited for, unless it comes); none while nothing is held.
    std::optional<Clock::time_point> deadline() const;
    // Called at (or after) the deadline: gives up the wait when the page stayed silent, or that
    // for a press that did not come.
    void expire(Clock::time_point now);

    bool ordering() const { return page_ready_ && contact_; }
    std::size_t held() const { return held_.size(); }

  private:
    struct Held {
        Kind kind;
        Stamp made;
        // Held while a press on its way was waited for: a late button event may go ahead of it.
        bool after_unseen_press;
        std::move_only_function<void()> deliver;
    };

    bool blocked(Kind kind) const;
    bool blocked(const Held& held) const;
    // Where a button event made at `made` goes among the held events.
    std::deque<Held>::iterator place_of_button(Stamp made);
    // Counts an event the caller hands over now.
    void hand_over(Kind kind);
    void record(Kind kind);
    void sign_of_life(Clock::time_point now);
    // Hands held events over while their turn has come; starts the page's confirmation of
    // what the first one still waiting needs.
    void drain();
    void request_confirmation();
    // Puts a marker behind every key handed over so far; its answer confirms them all.
    void send_marker();
    void forget_outstanding();
    void set_watching(bool on);
    // Runs the flushes whose keys have all reached the page, or asks for the marker they need.
    void settle_flushes();

    InputSequencerHost& host_;
    std::chrono::milliseconds quiet_limit_;
    std::chrono::milliseconds press_limit_;
    bool page_ready_ = false;
    bool contact_ = true;
    // Keys handed over, whatever was ordered then, that no marker awaited or answered covers.
    std::size_t keys_unconfirmed_ = 0;
    // The marker awaited, if any, the keys it covers, and the id of the next one.
    std::optional<unsigned> marker_;
    std::size_t keys_awaited_ = 0;
    unsigned next_marker_ = 0;
    // Button events handed over and not yet confirmed, oldest first (true: a press).
    std::deque<bool> buttons_;
    std::deque<Held> held_;
    // Since when keys wait for a press on its way, if they do.
    std::optional<Clock::time_point> press_awaited_;
    Clock::time_point last_sign_{};
    bool watching_ = false;
    bool draining_ = false;
    std::vector<std::move_only_function<void()>> flushes_;
};

}  // namespace talvor::fw
