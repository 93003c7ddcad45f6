// Semantic versions against any text: a parsed version writes itself back exactly and orders
// equal to itself.
#include <compare>
#include <cstdint>

#include "tests/fuzz/fuzz_check.hpp"
#include "updates/semver.hpp"

namespace updates = talvor::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = talvor::fuzz::text_of(data, size);
    if (auto version = updates::parse_semver(text)) {
        TALVOR_FUZZ_CHECK(version->text() == text);
        TALVOR_FUZZ_CHECK(updates::compare_semver(*version, *version) == 0);
        static const auto reference = updates::parse_semver("1.4.0-rc.1+7");
        const auto forward = updates::compare_semver(*version, *reference);
        const auto backward = updates::compare_semver(*reference, *version);
        TALVOR_FUZZ_CHECK((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0));
    }
    return 0;
}
