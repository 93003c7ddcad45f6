// The URL subset against any text: a parsed address writes an address that parses to itself,
// and resolving against a base never fails on what parsing accepts.
#include <cstdint>
#include <string>

#include "bridge/url.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace bridge = talvor::bridge;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = talvor::fuzz::text_of(data, size);
    if (auto url = bridge::parse_url(text)) {
        const std::string href = url->href();
        auto again = bridge::parse_url(href);
        TALVOR_FUZZ_CHECK(again.has_value());
        TALVOR_FUZZ_CHECK(again->href() == href);
        (void)bridge::origin_of(*url);
    }
    static const auto base = bridge::parse_url("https://app.talvor.example/a/b/c?q=1#f");
    if (auto resolved = bridge::resolve_url(*base, text)) {
        auto again = bridge::parse_url(resolved->href());
        TALVOR_FUZZ_CHECK(again.has_value() && again->href() == resolved->href());
    }
    const auto pairs = bridge::parse_form(text);
    TALVOR_FUZZ_CHECK(bridge::parse_form(bridge::serialize_form(pairs)) == pairs);
    return 0;
}
