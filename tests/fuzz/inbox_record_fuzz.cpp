// The notification inbox reader against any stored text: what it reads, the writer writes back
// as a text that reads to the same inbox. The command argument reader of occurrences too.
#include <cstdint>
#include <string>

#include "notifications/inbox_record.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace notifications = talvor::notifications;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = talvor::fuzz::text_of(data, size);
    if (auto inbox = notifications::read_inbox_text(text)) {
        if (auto written = notifications::write_inbox_text(*inbox)) {
            auto again = notifications::read_inbox_text(*written);
            TALVOR_FUZZ_CHECK(again.has_value() && *again == *inbox);
        }
        for (const auto& entry : inbox->entries)
            (void)notifications::entry_json(entry);
    }
    std::string reason;
    (void)notifications::read_occurrence_list(text, &reason);
    (void)notifications::is_due_date(text);
    return 0;
}
