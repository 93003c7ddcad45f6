// WHATWG URL parsing restricted to the http and https schemes, and the form-encoded query
// reader and writer.
#include "bridge/url.hpp"

#include <array>
#include <cstdio>

namespace talvor::bridge {
namespace {

// Turns text into a normalised http or https URL, absolute or resolved against a base, and
// converts form-encoded queries to and from name and value pairs. Input is first stripped of stray
// whitespace, then a scheme is looked for, which decides between the authority parser and the
// relative one; both end in the same path, query and fragment step. Hosts are decoded, lower-cased
// and, if numeric, rewritten in one canonical IPv4 or IPv6 form, so equal addresses compare equal
// as strings. Refused input yields an empty optional. The helpers keep no state between calls, and
// many pass views into the caller's text, which must outlive them.
bool is_alpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Precondition: is_hex(c). Other bytes would fall through to the upper-case branch and give a
// meaningless number.
int hex_value(unsigned char c) {
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}
// ASCII only and independent of the locale, so hosts and schemes normalise the same way on every
// machine.
char to_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// A backslash counts as a slash for these schemes, so "\\" can end the authority and separate path
// segments as "/" does.
bool is_slash(char c) {
    return c == '/' || c == '\\';
}

// Percent-encode sets, as predicates over one byte of the UTF-8 input.
bool in_c0_control_set(unsigned char c) {
    // The upper bound takes in DEL and every byte of a multi-byte UTF-8 character, so non-ASCII
    // text is always escaped. "%" is in none of the sets built on this one, which leaves existing
    // escapes untouched.
    return c < 0x20 || c > 0x7E;
}
bool in_fragment_set(unsigned char c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) {
    return in_query_set(c) || c == '\'';
}
bool in_path_set(unsigned char c) {
    return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(unsigned char c) {
    // "/", ":" and "@" are escaped here so that a user name or password cannot be mistaken for a
    // delimiter when href() is parsed again. The range covers "[", "\", "]" and "^".
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
           (c >= '[' && c <= '^') || c == '|';
}
bool in_form_set(unsigned char c) {
    // Stated the other way round: what is listed survives and the rest is escaped, "%" included.
    // serialize_form turns spaces into "+" before they get here.
    return !(is_alpha(c) || is_digit(c) || c == '*' || c == '-' || c == '.' || c == '_');
}

void append_encoded(std::string& out, unsigned char c, bool (*set)(unsigned char)) {
    if (!set(c)) {
        out.push_back(static_cast<char>(c));
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    out.push_back('%');
    // High half first: byte 0xC3 gives digits 12 and 3, written as "%C3".
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0xF]);
}

std::string encode(std::string_view s, bool (*set)(unsigned char)) {
    std::string out;
    for (char c : s)
        append_encoded(out, static_cast<unsigned char>(c), set);
    return out;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands. The decoding is a single
        // pass, so "%2541" becomes "%41" and not "A".
        if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
std::string preprocess(std::string_view in) {
    std::size_t begin = 0;
    std::size_t end = in.size();
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // trimmed as if they were controls.
    while (begin < end && static_cast<unsigned char>(in[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(in[end - 1]) <= 0x20)
        --end;
    std::string out;
    for (char c : in.substr(begin, end - begin)) {
        if (c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    }
    return out;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(a[i]) != to_lower(b[i]))
            return false;
    }
    return true;
}
// Compared after path encoding, which changes neither "." nor "%", so the escaped spellings still
// reach this test.
bool is_single_dot(std::string_view s) {
    return s == "." || equals_ignore_case(s, "%2e");
}
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
           equals_ignore_case(s, "%2e%2e");
}

// Answers 80 for anything but "https"; parse() lets no scheme through except http and https.
std::uint16_t default_port(std::string_view scheme) {
    return scheme == "https" ? 443 : 80;
}

// --- hosts -------------------------------------------------------------------------------

std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Stays -1 unless the character is a digit of the chosen radix, which rejects the whole
        // part.
        int digit = -1;
        if (radix == 16 && is_hex(u))
            digit = hex_value(u);
        if (radix == 10 && is_digit(u))
            digit = u - '0';
        if (radix == 8 && u >= '0' && u <= '7')
            digit = u - '0';
        if (digit < 0)
            return std::nullopt;
        // Anything past 2^32 is refused later; saturating keeps the arithmetic defined.
        value = value > (1ull << 40) ? value : value * radix + static_cast<unsigned>(digit);
    }
    return value;
}

// Always returns at least one part and keeps empty ones: "" gives one empty part, "a..b" gives
// three. Callers rely on this when they call back() without a check. The parts are views into `s`.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// Decides whether a host must be read as IPv4. Only the last part counts, after one trailing dot
// is ignored, so "a.1" is numeric and then refused by parse_ipv4 instead of passing as a name.
bool ends_in_number(std::string_view host) {
    auto parts = split(host, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const auto last = parts.back();
    if (!last.empty()) {
        // Plain digits are tested separately because "09" is not a valid octal number, yet must
        // still count as numeric and be refused.
        bool digits = true;
        for (char c : last)
            digits = digits && is_digit(static_cast<unsigned char>(c));
        if (digits)
            return true;
    }
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts; the last fills all the bytes that the earlier ones leave. "127.1"
// gives the numbers 127 and 1, and the result is 127 * 2^24 + 1, or 127.0.0.1.
std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = split(host, '.');
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    // The last part may use 5 - n bytes for n parts: 2^32 for one, 2^24 for two, 256 for four. The
    // size check above keeps the shift in range.
    const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(address >> 24) & 255,
                  unsigned(address >> 16) & 255, unsigned(address >> 8) & 255,
                  unsigned(address) & 255);
    return std::string(text);
}

// Takes the text between the brackets, fills eight 16-bit pieces, then writes them back in
// canonical form with the brackets. Pieces after a "::" are first stored right behind it and moved
// to the end once their number is known.
std::optional<std::string> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    // Index of the first piece after "::", or -1 while none has been seen.
    int compress = -1;
    std::size_t p = 0;
    // Reading past the end gives -1, which equals no character, so the lookahead below needs no
    // bounds checks.
    auto at = [&](std::size_t i) -> int {
        return i < in.size() ? static_cast<unsigned char>(in[i]) : -1;
    };
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        // The "::" itself uses up one piece, which stays zero, so it stands for at least one zero
        // piece.
        compress = ++piece;
    }
    while (at(p) != -1) {
        // Guards the array: any text left after eight pieces is an error.
        if (piece == 8)
            return std::nullopt;
        if (at(p) == ':') {
            // A second "::" would leave it open how many zeros each one stands for.
            if (compress != -1)
                return std::nullopt;
            ++p;
            // The first colon was consumed after the preceding piece, so meeting one here means
            // "::".
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && at(p) != -1 && is_hex(static_cast<unsigned char>(at(p)))) {
            value =
                value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
            ++p;
            ++length;
        }
        // A dot shows that the digits just read as hex were the start of an embedded IPv4 address.
        if (at(p) == '.') {
            if (length == 0)
                return std::nullopt;
            // Steps back to read the same digits again as decimal.
            p -= static_cast<std::size_t>(length);
            // The IPv4 part fills two pieces, so at most six may come before it.
            if (piece > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                // From the second number on, a dot must come first, and a fifth number is refused.
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at(p) == -1 || !is_digit(static_cast<unsigned char>(at(p)))) {
                    return std::nullopt;
                }
                while (at(p) != -1 && is_digit(static_cast<unsigned char>(at(p)))) {
                    const int number = at(p) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255)
                        return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 256 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            // The IPv4 part has to come last; its loop ran to the end of the text.
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon at the end has no piece after it; a closing "::" passes because its
            // second colon is still there.
            if (at(p) == -1)
                return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    // Moves the pieces behind "::" to the end, last one first, and swaps zeros into their place.
    // For "1::2", piece 2 holds the value 2 and one swap puts it in piece 7.
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }

    // Serialise, compressing the first longest run of two or more zero pieces.
    int best = -1;
    // Starting at 1 means that a lone zero piece is never compressed, and the strict comparison
    // below keeps the first of two equal runs.
    int best_length = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && address[j] == 0)
            ++j;
        if (j - i > best_length) {
            best = i;
            best_length = j - i;
        }
        // Jumps past a whole run of zeros, or on by one when piece i was not zero.
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        // Skips the rest of the compressed run; the first non-zero piece switches the skipping
        // off.
        if (ignore0 && address[i] == 0)
            continue;
        ignore0 = false;
        if (best == i) {
            // After an earlier piece its colon is already written, so one more completes the "::".
            // In 1:0:0:2:0:0:0:3 the run of three wins, giving "1:0:0:2::3".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char text[8];
        std::snprintf(text, sizeof text, "%x", unsigned(address[i]));
        out += text;
        if (i != 7)
            out += ':';
    }
    out += ']';
    return out;
}

// Applied to the decoded host, so an escaped delimiter such as "%2F" is caught as "/". A "%" that
// remains is refused as well, which rejects malformed and doubly escaped hosts.
bool is_forbidden_domain_byte(unsigned char c) {
    switch (c) {
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
        case '%':
        case ' ':
            return true;
        default:
            return c < 0x20 || c == 0x7F;
    }
}

// Gives the canonical host. Bracketed text goes to the IPv6 parser without percent-decoding; other
// text is decoded, checked byte by byte and lower-cased.
std::optional<std::string> parse_host(std::string_view in) {
    if (!in.empty() && in.front() == '[') {
        if (in.size() < 2 || in.back() != ']')
            return std::nullopt;
        return parse_ipv6(in.substr(1, in.size() - 2));
    }
    std::string domain = percent_decode(in);
    if (domain.empty())
        return std::nullopt;
    for (char& c : domain) {
        // Internationalised names would need IDNA processing, which the bridge has no use for.
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c)))
            return std::nullopt;
        c = to_lower(c);
    }
    // Runs after decoding and lower-casing, so an escaped spelling of a number also ends up in
    // IPv4 form.
    if (ends_in_number(domain))
        return parse_ipv4(domain);
    return domain;
}

// --- the parser --------------------------------------------------------------------------

std::vector<std::string> path_segments(std::string_view serialised) {
    std::vector<std::string> segments;
    if (serialised.empty())
        return segments;
    for (auto part : split(serialised.substr(1), '/'))
        segments.emplace_back(part);
    return segments;
}

// Path state: `s` holds the path text after the slash that introduced it, without query or
// fragment; its segments are appended to `segments` with dot segments applied.
void parse_path(std::string_view s, std::vector<std::string>& segments) {
    std::string buffer;
    // Goes one step beyond the last character so that the final segment is handled by the same
    // code as the others.
    for (std::size_t i = 0;; ++i) {
        const bool end = i == s.size();
        if (end || is_slash(s[i])) {
            if (is_double_dot(buffer)) {
                // At the root there is nothing to remove, so surplus ".." segments are ignored.
                if (!segments.empty())
                    segments.pop_back();
                // A path that ends in a dot segment names a directory: the empty segment keeps the
                // trailing slash, so "api/x/.." becomes "/api/".
                if (end)
                    segments.emplace_back();
            } else if (is_single_dot(buffer)) {
                if (end)
                    segments.emplace_back();
            } else {
                segments.push_back(buffer);
            }
            buffer.clear();
            if (end)
                return;
        } else {
            append_encoded(buffer, static_cast<unsigned char>(s[i]), in_path_set);
        }
    }
}

std::string join_path(const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& segment : segments) {
        out += '/';
        out += segment;
    }
    return out.empty() ? "/" : out;
}

// Splits "path?query#fragment" and fills the three parts; `segments` holds the path so far.
void parse_path_query_fragment(std::string_view rest, std::vector<std::string> segments,
                               bool leading_slash_consumed, Url& url) {
    // The fragment is cut off first, because a "?" after "#" belongs to it. Query and fragment are
    // set only if their marker is present, so callers reset inherited values beforehand.
    const auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = encode(rest.substr(hash + 1), in_fragment_set);
        rest = rest.substr(0, hash);
    }
    const auto question = rest.find('?');
    if (question != std::string_view::npos) {
        url.query = encode(rest.substr(question + 1), in_special_query_set);
        rest = rest.substr(0, question);
    }
    // Drops only the slash that separates the host from the path; any further slash makes an empty
    // segment and is kept.
    if (!leading_slash_consumed && !rest.empty() && is_slash(rest.front()))
        rest.remove_prefix(1);
    parse_path(rest, segments);
    url.path = join_path(segments);
}

// Authority, then path, query and fragment; `rest` starts right after the skipped slashes.
std::optional<Url> parse_authority_and_rest(std::string scheme, std::string_view rest) {
    Url url;
    url.scheme = std::move(scheme);
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') {
        ++end;
    }
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);

    // The last "@" separates the credentials, so earlier ones belong to them and are escaped;
    // "u@v@host" has the user "u%40v" and the host "host".
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const auto credentials = authority.substr(0, at);
        // Only the first colon divides, so a password may contain more. With no colon, substr with
        // npos takes the whole text as the user name.
        const auto colon = credentials.find(':');
        url.username = encode(credentials.substr(0, colon), in_userinfo_set);
        if (colon != std::string_view::npos) {
            url.password = encode(credentials.substr(colon + 1), in_userinfo_set);
        }
        authority.remove_prefix(at + 1);
    }

    // Colons inside brackets belong to an IPv6 address; in "[::1]:9" only the last one introduces
    // the port.
    bool in_brackets = false;
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[')
            in_brackets = true;
        if (authority[i] == ']')
            in_brackets = false;
        if (authority[i] == ':' && !in_brackets) {
            colon = i;
            break;
        }
    }
    const auto host_text = authority.substr(0, colon);
    if (host_text.empty())
        return std::nullopt;
    auto host = parse_host(host_text);
    if (!host)
        return std::nullopt;
    url.host = std::move(*host);

    if (colon != std::string_view::npos) {
        const auto port_text = authority.substr(colon + 1);
        std::uint32_t port = 0;
        for (char c : port_text) {
            if (!is_digit(static_cast<unsigned char>(c)))
                return std::nullopt;
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
            // Checked after each digit, so the number cannot overflow however long the text is,
            // and leading zeros do no harm.
            if (port > 65535)
                return std::nullopt;
        }
        if (!port_text.empty() && port != default_port(url.scheme)) {
            url.port = static_cast<std::uint16_t>(port);
        }
    }
    parse_path_query_fragment(rest, {}, false, url);
    return url;
}

// Reads "scheme:" from the front; gives the lower-cased scheme and the rest, or none.
std::optional<std::pair<std::string, std::string_view>> take_scheme(std::string_view s) {
    if (s.empty() || !is_alpha(static_cast<unsigned char>(s[0])))
        return std::nullopt;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == ':') {
            std::string scheme;
            for (char ch : s.substr(0, i))
                scheme.push_back(to_lower(ch));
            return std::pair{std::move(scheme), s.substr(i + 1)};
        }
        if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'))
            break;
    }
    return std::nullopt;
}

std::string_view skip_slashes(std::string_view s) {
    while (!s.empty() && is_slash(s.front()))
        s.remove_prefix(1);
    return s;
}

// Resolves `s`, from which any scheme has been removed, by its first characters: two slashes
// replace the authority, one slash replaces the path, "?" the query and "#" the fragment. Anything
// else continues from the base path's directory.
std::optional<Url> parse_relative(const Url& base, std::string_view s) {
    if (!s.empty() && is_slash(s.front())) {
        if (s.size() > 1 && is_slash(s[1]))
            return parse_authority_and_rest(base.scheme, skip_slashes(s));
        // The copy keeps the base's host, port and credentials.
        Url url = base;
        url.query.reset();
        url.fragment.reset();
        parse_path_query_fragment(s.substr(1), {}, true, url);
        return url;
    }
    Url url = base;
    url.fragment.reset();
    // An empty reference is the base itself, query included, without its fragment.
    if (s.empty())
        return url;
    if (s.front() == '?') {
        auto rest = s.substr(1);
        if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
            url.fragment = encode(rest.substr(hash + 1), in_fragment_set);
            rest = rest.substr(0, hash);
        }
        url.query = encode(rest, in_special_query_set);
        return url;
    }
    if (s.front() == '#') {
        url.fragment = encode(s.substr(1), in_fragment_set);
        return url;
    }
    url.query.reset();
    auto segments = path_segments(base.path);
    // Drops what follows the last slash: against "/api/auth/me", "x" resolves to "/api/auth/x" and
    // "../x" to "/api/x".
    if (!segments.empty())
        segments.pop_back();
    parse_path_query_fragment(s, std::move(segments), true, url);
    return url;
}

std::optional<Url> parse(const Url* base, std::string_view input) {
    // Must live until the end of the function, since the views handed to the parsers point into
    // it.
    const std::string s = preprocess(input);
    if (auto scheme = take_scheme(s)) {
        auto& [name, rest] = *scheme;
        if (name != "http" && name != "https")
            return std::nullopt;
        // With the base's own scheme and fewer than two slashes the rest is relative, so
        // "https:/api/y" keeps the base's host. Without a base, or with the other scheme, the
        // slashes are optional and a host follows.
        if (base && base->scheme == name &&
            (rest.empty() || !is_slash(rest.front()) || rest.size() < 2 || !is_slash(rest[1]))) {
            return parse_relative(*base, rest);
        }
        return parse_authority_and_rest(std::move(name), skip_slashes(rest));
    }
    if (!base)
        return std::nullopt;
    return parse_relative(*base, s);
}

}  // namespace

// Writes the stored parts without further escaping, since parsing has already encoded them. A
// query or fragment that is present but empty still gets its "?" or "#".
std::string Url::href() const {
    std::string out = scheme + "://";
    // A password without a user name is still written, as ":p@".
    if (!username.empty() || !password.empty()) {
        out += username;
        if (!password.empty())
            out += ':' + password;
        out += '@';
    }
    out += host;
    if (port)
        out += ':' + std::to_string(*port);
    out += path;
    if (query)
        out += '?' + *query;
    if (fragment)
        out += '#' + *fragment;
    return out;
}

std::optional<Url> parse_url(std::string_view input) {
    return parse(nullptr, input);
}

std::optional<Url> resolve_url(const Url& base, std::string_view input) {
    return parse(&base, input);
}

Origin origin_of(const Url& url) {
    // Fills in the default port, so an origin always carries a number and can be compared
    // directly.
    return Origin{url.scheme, url.host, url.port.value_or(default_port(url.scheme))};
}

// Keeps order and duplicates. Empty pieces are skipped, and a name without "=" gets an empty
// value.
FormPairs parse_form(std::string_view query) {
    FormPairs pairs;
    for (auto piece : split(query, '&')) {
        if (piece.empty())
            continue;
        // Only the first "=" divides, so "d=e=f" has the value "e=f".
        const auto eq = piece.find('=');
        auto name = std::string(piece.substr(0, eq));
        auto value =
            eq == std::string_view::npos ? std::string() : std::string(piece.substr(eq + 1));
        // Must come before the decoding: "x+y%2Bz" turns into "x y%2Bz" and then "x y+z". The
        // other order would turn the escaped plus into a space too.
        for (char& c : name)
            c = c == '+' ? ' ' : c;
        for (char& c : value)
            c = c == '+' ? ' ' : c;
        pairs.emplace_back(percent_decode(name), percent_decode(value));
    }
    return pairs;
}

std::string serialize_form(const FormPairs& pairs) {
    std::string out;
    auto write = [&out](std::string_view s) {
        for (char c : s) {
            if (c == ' ') {
                out.push_back('+');
            } else {
                append_encoded(out, static_cast<unsigned char>(c), in_form_set);
            }
        }
    };
    for (const auto& [name, value] : pairs) {
        // Each pair writes at least its "=", so `out` is empty only before the first one, even
        // when names are empty.
        if (!out.empty())
            out.push_back('&');
        write(name);
        out.push_back('=');
        write(value);
    }
    return out;
}

}  // namespace talvor::bridge
