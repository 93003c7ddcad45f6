// The loopback sign-in listener's request reader against any bytes received.
#include <cstdint>
#include <string>

#include "bridge/loopback.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace bridge = talvor::bridge;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto head = talvor::fuzz::text_of(data, size);
    static const std::string state(43, 'S');
    // Most inputs yield no address and pass; one that does must lead to the application's own
    // callback, whatever host or path the received bytes named.
    if (auto address = bridge::callback_address_from_request(head, 49152, state)) {
        TALVOR_FUZZ_CHECK(address->starts_with("talvor://auth/callback?"));
    }
    (void)bridge::is_callback_token(head);
    return 0;
}
