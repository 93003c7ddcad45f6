// The decision after a page process ended, and the texts of the window's own message.
#include "framework/page_restarts.hpp"

namespace talvor::fw {

// Judges whether an ended page process gets its page loaded again, by counting the recent ends,
// and supplies the words for the reason and for the message shown instead.
std::string page_end_name(PageEnd why) {
    switch (why) {
        case PageEnd::crashed:
            return "crashed";
        case PageEnd::out_of_memory:
            return "out_of_memory";
        case PageEnd::ended:
            return "ended";
    }
    return "ended";
}

PageStoppedMessage default_page_stopped_message(const std::string& product_name) {
    return {product_name + " keeps stopping",
            "The page of this window stopped several times in a short while, so " + product_name +
                " does not load it again by itself. What you saved is kept.",
            "Reload", "Quit " + product_name};
}

PageRestarts::PageRestarts(std::size_t limit, Clock::duration span)
    : limit_(limit < 1 ? 1 : limit), span_(span) {}

bool PageRestarts::page_ended(Clock::time_point now) {
    // With limit 3 and span 60 s, ends at 0, 10 and 20 s answer true, true, false. Were the third
    // at 60 s, the first would be dropped, exactly one span old, and the answer true.
    while (!ends_.empty() && now - ends_.front() >= span_)
        ends_.pop_front();
    ends_.push_back(now);
    return ends_.size() < limit_;
}

}  // namespace talvor::fw
