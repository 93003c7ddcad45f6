// The minisign readers against any text: base64, the public-key file and the signature file, and
// a verification that must refuse whatever a fuzzer makes.
#include <cstdint>
#include <span>

#include "tests/fuzz/fuzz_check.hpp"
#include "updates/minisign.hpp"

namespace updates = talvor::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = talvor::fuzz::text_of(data, size);
    (void)updates::decode_base64(text);
    (void)updates::parse_minisign_public_key(text);
    if (auto signature = updates::parse_minisign_signature(text)) {
        updates::MinisignPublicKey key;
        key.key_id = signature->key_id;
        const unsigned char bytes[] = {1, 2, 3};
        // A zero key verifies nothing a fuzzer can write.
        TALVOR_FUZZ_CHECK(!updates::verify_minisign(key, *signature, std::span(bytes)));
    }
    return 0;
}
