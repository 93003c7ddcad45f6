// Semantic version parsing and ordering.
#include "updates/semver.hpp"

#include <algorithm>
#include <vector>

namespace talvor::updates {

namespace {

// Turns version text into a SemVer and puts two of them in order. Parsing cuts off the build part,
// then the pre-release part, checks the identifiers of each and reads three numbers from the rest.
// Comparison goes through the parts from most to least significant and stops at the first
// difference. Both directions share split_dots and the digit test, so they agree on what an
// identifier is and when it is numeric.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, is_digit);
}

std::optional<std::uint64_t> parse_number(std::string_view s) {
    if (!all_digits(s))
        return std::nullopt;
    if (s.size() > 1 && s.front() == '0')
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. For a value of 1844674407370955161 a next digit
        // of 5 just reaches UINT64_MAX and passes, while 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Gives at least one part, and empty parts are kept: "a..b" becomes "a", "" and "b". That is how
// the callers notice stray dots. The views point into the given text, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? s.npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

// Pre-release identifiers may not carry leading zeros when numeric; build identifiers may.
bool valid_identifiers(std::string_view s, bool numeric_leading_zero_allowed) {
    for (auto part : split_dots(s)) {
        if (part.empty() || !std::ranges::all_of(part, is_identifier_char))
            return false;
        // As a pre-release "rc.01" is refused, but "rc.0" passes because a single zero is no
        // leading zero, and "0a" passes because it is not numeric.
        if (!numeric_leading_zero_allowed && all_digits(part) && part.size() > 1 &&
            part.front() == '0') {
            return false;
        }
    }
    return true;
}

// Keeps the last digit, so "000" becomes "0" and not an empty text.
std::string_view strip_zeros(std::string_view s) {
    while (s.size() > 1 && s.front() == '0')
        s.remove_prefix(1);
    return s;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    // Numeric identifiers can be longer than any integer type, so they are compared as text.
    // Without leading zeros the longer one is larger: "9" is below "10" by length, and equal
    // lengths compare digit by digit. A numeric identifier ranks below one with letters.
    if (a_num && b_num) {
        a = strip_zeros(a);
        b = strip_zeros(b);
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_num)
        return std::strong_ordering::less;
    if (b_num)
        return std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(std::string_view a, std::string_view b) {
    const auto as = split_dots(a);
    const auto bs = split_dots(b);
    const std::size_t n = std::min(as.size(), bs.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = compare_identifier(as[i], bs[i]); c != 0)
            return c;
    }
    // When all shared identifiers are equal, the longer list wins: "alpha" is below "alpha.1".
    return as.size() <=> bs.size();
}

}  // namespace

// Gives back exactly the text parse_semver accepted, since numbers have no leading zeros and
// identifiers are stored unchanged.
std::string SemVer::text() const {
    std::string out =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty())
        out += "-" + pre;
    if (!build.empty())
        out += "+" + build;
    return out;
}

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    // The plus must be cut first because build metadata may contain a dash: "1.0.0+a-b" has the
    // build "a-b" and no pre-release. A second plus stays in the build text and fails the
    // identifier check.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        v.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
        if (!valid_identifiers(v.build, true))
            return std::nullopt;
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(core.substr(dash + 1));
        core = core.substr(0, dash);
        if (!valid_identifiers(v.pre, false))
            return std::nullopt;
    }
    const auto numbers = split_dots(core);
    if (numbers.size() != 3)
        return std::nullopt;
    const auto major = parse_number(numbers[0]);
    const auto minor = parse_number(numbers[1]);
    const auto patch = parse_number(numbers[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

// Build identifiers "1" and "01" compare as equal here, though operator== tells them apart.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0)
        return c;
    if (auto c = a.minor <=> b.minor; c != 0)
        return c;
    if (auto c = a.patch <=> b.patch; c != 0)
        return c;
    // 1.0.0 ranks above 1.0.0-rc.1. Past this test both sides have a pre-release or neither has,
    // so looking at one side is enough. The build test below works the same way with the opposite
    // result: 1.0.0 is below 1.0.0+1.
    if (a.pre.empty() != b.pre.empty()) {
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (!a.pre.empty()) {
        if (auto c = compare_lists(a.pre, b.pre); c != 0)
            return c;
    }
    if (a.build.empty() != b.build.empty()) {
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (!a.build.empty())
        return compare_lists(a.build, b.build);
    return std::strong_ordering::equal;
}

}  // namespace talvor::updates
