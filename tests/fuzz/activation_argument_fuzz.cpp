// The toast activation argument check against any text a desktop hands back.
#include <cstdint>

#include "notifications/notification_activation.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = talvor::fuzz::text_of(data, size);
    if (talvor::notifications::is_activation_argument(text)) {
        TALVOR_FUZZ_CHECK(text.starts_with("notifications") || text.starts_with("notification:"));
    }
    return 0;
}
