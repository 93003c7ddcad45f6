// The input sequencer: what waits for what, and when a wait gives up.
#include "framework/input_sequencer.hpp"

#include <algorithm>
#include <utility>

namespace talvor::fw {

namespace {

// Button events whose confirmation never came (a press the page got no event for) are not
// kept past this many: only the newest can still hold keys back.
constexpr std::size_t buttons_kept = 64;

// Whether the platform made `a` after `b`, across the wrap of its count.
bool made_after(InputSequencer::Stamp a, InputSequencer::Stamp b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

}  // namespace

InputSequencer::InputSequencer(InputSequencerHost& host, std::chrono::milliseconds quiet_limit,
                               std::chrono::milliseconds press_limit)
    : host_(host), quiet_limit_(quiet_limit), press_limit_(press_limit) {}

bool InputSequencer::blocked(const Held& held) const {
    return (held.after_unseen_press && press_awaited_) || blocked(held.kind);
}

bool InputSequencer::blocked(Kind kind) const {
    switch (kind) {
        case Kind::key:
        case Kind::key_after_unseen_press:
            // A key after a click lands where the click put the focus, so it waits until the
            // page has taken the click.
            return !buttons_.empty();
        case Kind::button_press:
        case Kind::button_release:
            return keys_unconfirmed_ > 0 || marker_.has_value();
        case Kind::pointer:
            return false;
    }
    return false;
}

void InputSequencer::record(Kind kind) {
    switch (kind) {
        case Kind::key:
        case Kind::key_after_unseen_press:
            ++keys_unconfirmed_;
            break;
        case Kind::button_press:
        case Kind::button_release:
            buttons_.push_back(kind == Kind::button_press);
            if (buttons_.size() > buttons_kept)
                buttons_.pop_front();
            break;
        case Kind::pointer:
            break;
    }
}

bool InputSequencer::admit(Kind kind) {
    if (ordering() && (kind == Kind::key_after_unseen_press || !held_.empty() || blocked(kind))) {
        return false;
    }
    hand_over(kind);
    return true;
}

void InputSequencer::hand_over(Kind kind) {
    if (!ordering()) {
        // Nothing waits, but the keys still count: once the page answers again, a press waits
        // for a marker behind them before it is vouched for.
        if (kind == Kind::key || kind == Kind::key_after_unseen_press)
            ++keys_unconfirmed_;
        return;
    }
    record(kind);
    if (kind == Kind::button_press)
        host_.press_in_order();
}

std::deque<InputSequencer::Held>::iterator InputSequencer::place_of_button(Stamp made) {
    // Ahead of the keys (and what came after them) that waited for a press on its way and were
    // made after this event; a key made while its button was held stays ahead of the release.
    return std::find_if(held_.begin(), held_.end(), [made](const Held& held) {
        return held.after_unseen_press && made_after(held.made, made);
    });
}

void InputSequencer::hold(Kind kind, Stamp made, std::move_only_function<void()> deliver,
                          Clock::time_point now) {
    const bool starts = held_.empty();
    if (kind == Kind::button_press || kind == Kind::button_release) {
        // Buttons are handed on in order: whatever was awaited came, or went elsewhere.
        press_awaited_.reset();
        const auto place = place_of_button(made);
        // Ahead of everything held, it starts a wait of its own for the page.
        if (place == held_.begin())
            last_sign_ = now;
        held_.insert(place, Held{kind, made, false, std::move(deliver)});
    } else {
        if (kind == Kind::key_after_unseen_press && ordering() && !press_awaited_)
            press_awaited_ = now;
        const bool after_unseen_press = press_awaited_.has_value();
        held_.push_back(Held{kind, made, after_unseen_press, std::move(deliver)});
    }
    if (!ordering()) {
        drain();
        return;
    }
    if (!starts) {
        // A late press now first in line asks for the keys handed over before it.
        drain();
        return;
    }
    // The wait's silence is counted from its start, not from the page's last report.
    last_sign_ = now;
    set_watching(true);
    request_confirmation();
}

void InputSequencer::request_confirmation() {
    if (held_.empty() || marker_ || keys_unconfirmed_ == 0)
        return;
    const Kind kind = held_.front().kind;
    if (kind != Kind::button_press && kind != Kind::button_release)
        return;
    send_marker();
}

void InputSequencer::send_marker() {
    const unsigned id = next_marker_;
    next_marker_ = (next_marker_ + 1) % marker_ids;
    marker_ = id;
    keys_awaited_ = keys_unconfirmed_;
    keys_unconfirmed_ = 0;
    host_.send_marker(id);
}

void InputSequencer::drain() {
    // A delivery may run a nested loop that reports back here; the outer loop goes on.
    if (draining_)
        return;
    draining_ = true;
    while (!held_.empty()) {
        if (ordering() && blocked(held_.front())) {
            request_confirmation();
            break;
        }
        Held next = std::move(held_.front());
        held_.pop_front();
        hand_over(next.kind);
        next.deliver();
    }
    draining_ = false;
    if (held_.empty() && flushes_.empty())
        set_watching(false);
    settle_flushes();
}

void InputSequencer::flush(std::move_only_function<void()> then) {
    flushes_.push_back(std::move(then));
    settle_flushes();
}

void InputSequencer::settle_flushes() {
    if (flushes_.empty() || draining_)
        return;
    if (ordering()) {
        // Held events go on first (drain settles again once they have); the marker awaited
        // covers every key handed over before it, and one more is sent for keys after it.
        // Meanwhile the page reports its progress through them, so that whoever waits can tell
        // a page that works through many keys from one that stopped.
        if (!held_.empty() || marker_) {
            set_watching(true);
            return;
        }
        if (keys_unconfirmed_ > 0) {
            set_watching(true);
            send_marker();
            return;
        }
    }
    auto done = std::move(flushes_);
    flushes_.clear();
    if (held_.empty())
        set_watching(false);
    for (auto& then : done)
        then();
}

void InputSequencer::sign_of_life(Clock::time_point now) {
    last_sign_ = now;
    contact_ = true;
}

void InputSequencer::ready(Clock::time_point now) {
    page_ready_ = true;
    forget_outstanding();
    sign_of_life(now);
    drain();
}

void InputSequencer::marker_seen(unsigned id, Clock::time_point now) {
    if (!page_ready_)
        return;
    sign_of_life(now);
    if (marker_ != id)
        return;
    marker_.reset();
    keys_awaited_ = 0;
    drain();
}

void InputSequencer::button_seen(bool press, Clock::time_point now) {
    if (!page_ready_)
        return;
    sign_of_life(now);
    // The engine hands button events over in order, so the page taking one means it took
    // every one before it too, even one it got no event for.
    const auto found = std::find(buttons_.begin(), buttons_.end(), press);
    if (found == buttons_.end())
        return;
    buttons_.erase(buttons_.begin(), found + 1);
    drain();
}

void InputSequencer::progress(Clock::time_point now) {
    if (page_ready_)
        sign_of_life(now);
}

void InputSequencer::forget_outstanding() {
    press_awaited_.reset();
    // The keys behind a marker given up on are still on their way as far as anyone knows; only
    // a later marker's answer confirms them. Button events are not waited for again.
    keys_unconfirmed_ += keys_awaited_;
    keys_awaited_ = 0;
    marker_.reset();
    buttons_.clear();
}

void InputSequencer::page_gone() {
    page_ready_ = false;
    forget_outstanding();
    drain();
}

void InputSequencer::lose_contact() {
    contact_ = false;
    forget_outstanding();
    drain();
}

std::optional<InputSequencer::Clock::time_point> InputSequencer::deadline() const {
    if (held_.empty() || !ordering())
        return std::nullopt;
    const auto silent = last_sign_ + quiet_limit_;
    return press_awaited_ ? std::min(silent, *press_awaited_ + press_limit_) : silent;
}

void InputSequencer::expire(Clock::time_point now) {
    if (press_awaited_ && now >= *press_awaited_ + press_limit_) {
        // The press went elsewhere, or the button was held down from outside: the keys go on.
        press_awaited_.reset();
        drain();
    }
    if (!held_.empty() && ordering() && now >= last_sign_ + quiet_limit_)
        lose_contact();
}

void InputSequencer::set_watching(bool on) {
    if (watching_ == on)
        return;
    watching_ = on;
    host_.watch(on);
}

}  // namespace talvor::fw
