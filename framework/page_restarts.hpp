// What happens when a window's page process ends (crashed, ran out of memory, was killed): the
// window loads its page again at once, unless the page has ended too often lately; then the
// window shows its own plain message with Reload and Quit and waits for the person.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace talvor::fw {

// Why a page process ended, as the web engine tells.
enum class PageEnd {
    crashed,
    out_of_memory,
    ended,  // ended on request rather than by a fault of its own
};

// The page's word for a reason ("crashed", "out_of_memory", "ended").
std::string page_end_name(PageEnd why);

// What the person chose where no page answers: in the window's own message, or with the
// program's quit keys. quit_unanswered: the quit keys went to a page that seemed to answer, and it
// did not take them in time; it may only be slow, so what it holds is still waited for.
enum class PageChoice { reload, quit, quit_unanswered };

// The texts of the window's own message; the framework's are plain English with the product name.
struct PageStoppedMessage {
    std::string title;
    std::string text;
    std::string reload;
    std::string quit;
    friend bool operator==(const PageStoppedMessage&, const PageStoppedMessage&) = default;
};

PageStoppedMessage default_page_stopped_message(const std::string& product_name);

// The count behind the decision, one per window: the page is loaded again after each end unless
// this is the `limit`-th end within `span`. Time comes from the caller, so that tests step it.
class PageRestarts {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t default_limit = 3;
    static constexpr std::chrono::seconds default_span{60};

    explicit PageRestarts(std::size_t limit = default_limit, Clock::duration span = default_span);

    // Records an end; true: load the page again, false: stop and let the person choose.
    bool page_ended(Clock::time_point now);
    // The person chose to load the page again: the count starts afresh.
    void reset() { ends_.clear(); }

  private:
    std::size_t limit_;
    Clock::duration span_;
    std::deque<Clock::time_point> ends_;  // within the span, oldest first
};

}  // namespace talvor::fw
