// The strict JSON scanner behind argument bodies and stored documents, and the views over what
// it noted: member lookup and compaction without a second validation.
#include "framework/json_scan.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "framework/json.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvor::fw {

namespace {

// Bytes inside a string that need a look beyond "is plain": control bytes, `"`, `\\` and every
// byte of a multi-byte UTF-8 sequence. Nearly all of a document is plain, so plain runs are
// skipped many bytes at a time and the first byte that needs a look is found exactly.
#if defined(__SSE2__)
// Bit k set: byte k of the 16 at `p` needs a look.
inline std::uint64_t special_bytes(const char* p) {
    // Signed bytes: everything from 0x80 up is negative, so one "less than 0x20" finds both
    // control bytes and the start of every multi-byte sequence.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}

// The same for 64 bytes.
std::uint64_t special_bytes_64(const char* p) {
    return special_bytes(p) | special_bytes(p + 16) << 16 | special_bytes(p + 32) << 32 |
           special_bytes(p + 48) << 48;
}
#endif

// The length of a leading run of plain bytes (16 at a time, 8 without SSE2): the byte after it
// needs a look or is one of the last few, which the caller looks at anyway.
std::size_t plain_run(const char* p, std::size_t n) {
    std::size_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= n; k += 16) {
        if (const std::uint64_t hits = special_bytes(p + k))
            return k + static_cast<std::size_t>(std::countr_zero(hits));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Each test flags its lowest matching byte without error (a borrow only spoils the
        // flags above it), and in little-endian order the lowest byte comes first.
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        for (; k + 8 <= n; k += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + k, 8);
            const std::uint64_t q = w ^ (ones * '"');
            const std::uint64_t b = w ^ (ones * '\\');
            const std::uint64_t flags =
                ((w - ones * 0x20) & ~w) | ((q - ones) & ~q) | ((b - ones) & ~b) | w;
            if (const std::uint64_t hits = flags & highs)
                return k + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
        }
    }
    return k;
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A strict JSON validator. Values are checked but never materialised; the members of the
// outermost object, and of that object's object members, are noted on the way.
class Scanner {
  public:
    Scanner(std::string_view text, JsonScan& notes) : s_(text), notes_(notes) {}

    // An arguments body: one JSON object, or nothing or null (read as an empty object).
    bool arguments() {
        skip_ws();
        notes_.value = {i_, i_};
        notes_.compact = {compact_at(), compact_at()};
        if (i_ == s_.size())
            return true;
        if (s_.compare(i_, 4, "null") == 0) {
            i_ += 4;
            return finish();
        }
        if (s_[i_] != '{')
            return fail("invalid type: expected a JSON object of arguments");
        ++i_;
        skip_ws();
        if (peek() == '}') {
            ++i_;
            return finish();
        }
        for (;;) {
            if (!member_key(&notes_.members))
                return false;
            // Only nested members are noted while the value is scanned, so this stays valid.
            JsonMemberSpan& member = notes_.members.back();
            member.nested_begin = notes_.nested.size();
            if (!value(&notes_.nested))
                return false;
            member.value.end = i_;
            member.compact.end = compact_at();
            member.nested_end = notes_.nested.size();
            skip_ws();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            if (peek() == '}') {
                ++i_;
                return finish();
            }
            return fail("expected `,` or `}`");
        }
    }

    // Exactly one JSON value, with white space around it allowed.
    bool single() {
        skip_ws();
        notes_.value.begin = i_;
        notes_.compact.begin = compact_at();
        if (!value(&notes_.members))
            return false;
        return finish();
    }

    const std::string& error() const { return error_; }

  private:
    // After the outermost value: notes its end and refuses anything but white space after it.
    bool finish() {
        notes_.value.end = i_;
        notes_.compact.end = compact_at();
        if (!at_end())
            return false;
        if (notes_.compacted)
            keep_until(s_.size());
        return true;
    }

    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool eof() const { return i_ >= s_.size(); }

    // The interface writes compact JSON, so there is rarely anything to skip.
    void skip_ws() {
        if (i_ < s_.size() && blank(s_[i_])) [[unlikely]]
            skip_blanks();
    }

    // Skips a run of white space and keeps the compact form up to date: what came before the
    // run is copied to it, the run itself left out.
    [[gnu::noinline]] void skip_blanks() {
        const std::size_t from = i_;
        while (i_ < s_.size() && blank(s_[i_]))
            ++i_;
        if (!notes_.compacted) {
            // The slack lets short pieces be copied 16 bytes at a time.
            notes_.compacted = std::make_unique_for_overwrite<char[]>(s_.size() + 16);
        }
        keep_until(from);
        kept_from_ = i_;
    }

    // Copies the text from kept_from_ up to `to` to the compact form.
    void keep_until(std::size_t to) {
        char* const out = notes_.compacted.get() + notes_.compacted_size;
        const char* const in = s_.data() + kept_from_;
        const std::size_t length = to - kept_from_;
        // Most pieces between blanks are a key or a short value.
        if (length <= 16 && kept_from_ + 16 <= s_.size()) {
            std::memcpy(out, in, 16);
        } else {
            std::memcpy(out, in, length);
        }
        notes_.compacted_size += length;
    }

    // Where the scan stands in the compact form (between values, never inside white space).
    std::size_t compact_at() const { return i_ - (kept_from_ - notes_.compacted_size); }

    bool at_end() {
        skip_ws();
        return eof() || fail("trailing characters");
    }

    bool fail(std::string_view what) {
        std::size_t line = 1, column = 1;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) {
            if (s_[k] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        if (eof())
            what = "EOF while parsing a value";
        error_ = std::string(what) + " at line " + std::to_string(line) + " column " +
                 std::to_string(column);
        return false;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& out) {
        if (s_.size() - i_ < 4)
            return fail("invalid unicode escape");
        out = 0;
        for (int k = 0; k < 4; ++k) {
            int h = hex(s_[i_ + k]);
            if (h < 0)
                return fail("invalid unicode escape");
            out = out * 16 + static_cast<unsigned>(h);
        }
        i_ += 4;
        return true;
    }

    // The first byte from `from` on that may need a look. The bytes needing one are found for a
    // whole 64-byte block at once and kept: the several strings of a block share one search.
    std::size_t skip_plain(std::size_t from) {
#if defined(__SSE2__)
        for (;;) {
            const std::size_t block = from & ~std::size_t{63};
            if (block + 64 > s_.size())
                break;
            if (block != special_block_) {
                special_block_ = block;
                special_ = special_bytes_64(s_.data() + block);
            }
            if (const std::uint64_t hits = special_ >> (from - block))
                return from + static_cast<std::size_t>(std::countr_zero(hits));
            from = block + 64;
        }
#endif
        return from + plain_run(s_.data() + from, s_.size() - from);
    }

    // At the opening quote; leaves i_ after the closing quote. Most strings hold nothing that
    // needs a look, and end here without a call.
    bool string() {
        i_ = skip_plain(i_ + 1);
        if (i_ < s_.size() && s_[i_] == '"') [[likely]] {
            ++i_;
            return true;
        }
        return rest_of_string();
    }

    // From the first byte of a string that needs a look.
    [[gnu::noinline]] bool rest_of_string() {
        for (;;) {
            i_ = skip_plain(i_);
            if (eof())
                return fail("EOF while parsing a string");
            auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20)
                return fail("control character in string");
            if (c == '\\') {
                ++i_;
                if (eof())
                    return fail("EOF while parsing a string");
                char e = s_[i_++];
                if (e == 'u') {
                    unsigned u = 0;
                    if (!hex4(u))
                        return false;
                    if (u >= 0xDC00 && u <= 0xDFFF)
                        return fail("lone surrogate in string");
                    if (u >= 0xD800 && u <= 0xDBFF) {
                        if (s_.compare(i_, 2, "\\u") != 0)
                            return fail("lone surrogate in string");
                        i_ += 2;
                        unsigned low = 0;
                        if (!hex4(low))
                            return false;
                        if (low < 0xDC00 || low > 0xDFFF)
                            return fail("lone surrogate in string");
                    }
                } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                           e != 'r' && e != 't') {
                    --i_;
                    return fail("invalid escape");
                }
                continue;
            }
            if (c < 0x80) {
                ++i_;
                continue;
            }
            if (!utf8_sequence())
                return false;
        }
    }

    // One multi-byte UTF-8 sequence, well formed (no overlongs, no surrogates, <= U+10FFFF).
    bool utf8_sequence() {
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s_[i_ + k]); };
        unsigned char c = byte(0);
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            return fail("invalid UTF-8 in string");
        }
        if (s_.size() - i_ < len)
            return fail("invalid UTF-8 in string");
        if (byte(1) < lo || byte(1) > hi)
            return fail("invalid UTF-8 in string");
        for (std::size_t k = 2; k < len; ++k)
            if (byte(k) < 0x80 || byte(k) > 0xBF)
                return fail("invalid UTF-8 in string");
        i_ += len;
        return true;
    }

    bool digits() {
        if (eof() || s_[i_] < '0' || s_[i_] > '9')
            return fail("invalid number");
        while (!eof() && s_[i_] >= '0' && s_[i_] <= '9')
            ++i_;
        return true;
    }

    bool number() {
        if (peek() == '-')
            ++i_;
        if (peek() == '0') {
            ++i_;
        } else if (!digits()) {
            return false;
        }
        if (peek() == '.') {
            ++i_;
            if (!digits())
                return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-')
                ++i_;
            if (!digits())
                return false;
        }
        return true;
    }

    bool literal(std::string_view word) {
        if (s_.compare(i_, word.size(), word) != 0)
            return fail("expected value");
        i_ += word.size();
        return true;
    }

    bool scalar() {
        switch (peek()) {
            case '"':
                return string();
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
                    return number();
                return fail("expected value");
        }
    }

    // One complete value, iteratively so that deep nesting cannot exhaust the stack. With
    // `record`, the members of the value itself, when it is an object, are noted there.
    bool value(std::vector<JsonMemberSpan>* record) {
        std::vector<char> open;  // '{' or '['
        for (;;) {
            skip_ws();
            if (eof())
                return fail("EOF while parsing a value");
            bool closed_now = false;
            char c = s_[i_];
            if (c == '{' || c == '[') {
                ++i_;
                skip_ws();
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++i_;
                    closed_now = true;
                } else {
                    open.push_back(c);
                    if (c == '{' && !member_key(open.size() == 1 ? record : nullptr))
                        return false;
                    continue;
                }
            }
            if (!closed_now && !scalar())
                return false;
            // After a complete value: close containers or move to the next element.
            for (;;) {
                if (open.empty())
                    return true;
                // A member of the outermost object is complete.
                if (record && open.size() == 1 && open.front() == '{') {
                    record->back().value.end = i_;
                    record->back().compact.end = compact_at();
                }
                skip_ws();
                char d = peek();
                if (d == ',') {
                    ++i_;
                    if (open.back() == '{' && !member_key(open.size() == 1 ? record : nullptr))
                        return false;
                    break;
                }
                if (d == (open.back() == '{' ? '}' : ']')) {
                    ++i_;
                    open.pop_back();
                    continue;
                }
                return fail(open.back() == '{' ? "expected `,` or `}`" : "expected `,` or `]`");
            }
        }
    }

    // A key and its colon; with `record`, a new member whose value starts after the colon.
    bool member_key(std::vector<JsonMemberSpan>* record) {
        skip_ws();
        if (peek() != '"')
            return fail("key must be a string");
        const std::size_t key_begin = i_;
        if (!string())
            return false;
        const std::size_t key_end = i_;
        skip_ws();
        if (peek() != ':')
            return fail("expected `:`");
        ++i_;
        if (record) {
            skip_ws();
            record->push_back({decode_json_string(s_.substr(key_begin, key_end - key_begin)),
                               {i_, i_},
                               {compact_at(), compact_at()}});
        }
        return true;
    }

    std::string_view s_;
    JsonScan& notes_;
    std::size_t i_ = 0;
    std::size_t kept_from_ = 0;  // the text before this is in the compact form (if there is one)
    std::string error_;
    std::size_t special_block_ = 1;  // no block starts there
    std::uint64_t special_ = 0;
};

}  // namespace

std::expected<JsonScan, std::string> scan_arguments(std::string_view body) {
    JsonScan notes;
    Scanner scanner(body, notes);
    if (!scanner.arguments())
        return std::unexpected(scanner.error());
    return notes;
}

std::expected<ScannedJson, std::string> ScannedJson::scan(std::string_view text) {
    JsonScan notes;
    Scanner scanner(text, notes);
    if (!scanner.single())
        return std::unexpected(scanner.error());
    return ScannedJson(text, std::move(notes));
}

namespace {

std::string_view part(std::string_view text, JsonSpan span) {
    return text.substr(span.begin, span.end - span.begin);
}

}  // namespace

std::string_view JsonScan::compact_form(std::string_view scanned) const {
    return compacted ? std::string_view(compacted.get(), compacted_size) : scanned;
}

JsonView JsonScan::view(std::string_view scanned) const {
    return JsonView(scanned, part(scanned, value), part(compact_form(scanned), compact), members);
}

JsonView JsonScan::view(std::string_view scanned, const JsonMemberSpan& member) const {
    return JsonView(scanned, part(scanned, member.value),
                    part(compact_form(scanned), member.compact),
                    std::span<const JsonMemberSpan>(nested).subspan(
                        member.nested_begin, member.nested_end - member.nested_begin));
}

JsonView::JsonView(std::string_view scanned, std::string_view text, std::string_view compact,
                   std::span<const JsonMemberSpan> members)
    : scanned_(scanned), text_(text), compact_(compact), members_(members) {}

std::optional<std::string_view> JsonView::member(std::string_view name) const {
    for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
        if (it->name == name)
            return part(scanned_, it->value);
    }
    return std::nullopt;
}

std::string decode_json_string(std::string_view text) {
    if (text.find('\\') == std::string_view::npos)
        return std::string(text.substr(1, text.size() - 2));
    return Json::parse(text).get<std::string>();
}

std::optional<std::int64_t> json_integer(std::string_view text) {
    if (text.empty() || (text.front() != '-' && (text.front() < '0' || text.front() > '9')))
        return std::nullopt;
    std::int64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // A fraction or an exponent stops the digits early.
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

}  // namespace talvor::fw
