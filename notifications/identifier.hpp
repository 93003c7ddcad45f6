// Identifier texts as the notification services accept them: 36 bytes, hyphens at 8, 13, 18 and
// 23, a hexadecimal digit of either case elsewhere. Case is kept; comparisons are byte for byte.
#pragma once

#include <cstddef>
#include <string_view>

namespace talvor::notifications {

inline constexpr std::size_t identifier_length = 36;

constexpr bool is_identifier_text(std::string_view text) {
    if (text.size() != identifier_length)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
            continue;
        }
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

}  // namespace talvor::notifications
