// Strict UTF-8 validation.
#include "bridge/utf8.hpp"

namespace talvor::bridge {

// Walks the bytes once, choosing the sequence length from each lead byte and stepping over a
// sequence only when its continuation bytes and range hold. The first bad sequence answers false;
// empty input is valid.
bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    auto continuation = [&](std::size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
    while (i < n) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!continuation(i + 1))
                return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!continuation(i + 1) || !continuation(i + 2))
                return false;
            // In bounds, because continuation has already compared i + 1 with n.
            const unsigned char c1 = byte(i + 1);
            // E0 9F BF would decode to U+07FF, which fits in two bytes.
            if (c == 0xE0 && c1 < 0xA0)
                return false;  // overlong
            if (c == 0xED && c1 >= 0xA0)
                return false;  // surrogates
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
                return false;
            const unsigned char c1 = byte(i + 1);
            if (c == 0xF0 && c1 < 0x90)
                return false;  // overlong
            if (c == 0xF4 && c1 >= 0x90)
                return false;  // above U+10FFFF
            i += 4;
        } else {
            // Reached by a stray continuation byte (80 to BF), by C0 or C1, and by F5 to FF.
            return false;
        }
    }
    return true;
}

}  // namespace talvor::bridge
