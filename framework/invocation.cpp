// Invocation, its one-shot Responder, the bridge's own answer texts, and the scanner that
// locates the top-level members of an arguments body without building a DOM.
#include "framework/invocation.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvor::fw {

struct Responder::State {
    std::mutex mutex;
    std::optional<AnswerSink> sink;
    JsonTextSink text_sink;
    bool answered = false;
};

Responder::Responder(AnswerSink sink, JsonTextSink text_sink) : state_(std::make_shared<State>()) {
    state_->sink.emplace(std::move(sink));
    state_->text_sink = std::move(text_sink);
}

// Marks the call answered and hands its sinks over; false when it was answered before.
bool Responder::claim(std::optional<AnswerSink>& sink, JsonTextSink& text_sink) const {
    std::lock_guard lock(state_->mutex);
    if (state_->answered)
        return false;
    state_->answered = true;
    sink.swap(state_->sink);
    text_sink.swap(state_->text_sink);
    return true;
}

bool Responder::respond(CommandResult result) const {
    std::optional<AnswerSink> sink;
    JsonTextSink text_sink;
    if (!claim(sink, text_sink) || !sink || !*sink)
        return false;  // answered before, or dropped: nobody waits any more
    (*sink)(std::move(result));
    return true;
}

bool Responder::resolve_json_text(std::string json) const {
    std::optional<AnswerSink> sink;
    JsonTextSink text_sink;
    if (!claim(sink, text_sink) || !sink || !*sink)
        return false;
    if (text_sink) {
        text_sink(std::move(json));
        return true;
    }
    Json value = Json::parse(json, nullptr, false);
    if (value.is_discarded()) {
        (*sink)(std::unexpected(std::string("invalid JSON answer")));
    } else {
        (*sink)(std::move(value));
    }
    return true;
}

void Responder::drop() const {
    std::optional<AnswerSink> sink;
    JsonTextSink text_sink;
    std::lock_guard lock(state_->mutex);
    sink.swap(state_->sink);
    text_sink.swap(state_->text_sink);
}

bool Responder::answered() const {
    std::lock_guard lock(state_->mutex);
    return state_->answered;
}

namespace bridge_text {
namespace {
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts)
        out += part;
    return out;
}
}  // namespace
std::string not_found(std::string_view command) {
    return cat({"Command ", command, " not found"});
}
std::string not_allowed(std::string_view command) {
    return cat({"Command ", command, " not allowed by ACL"});
}
std::string missing_key(std::string_view command, std::string_view key) {
    return cat({"command ", command, " missing required key ", key});
}
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
    return cat({"invalid args `", key, "` for command `", command, "`: ", reason});
}
std::string bytes_payload(std::string_view command, std::string_view key) {
    return cat({"command ", command, " expected a value for key ", key,
                " but the IPC call used a bytes payload"});
}
}  // namespace bridge_text

namespace {

// A strict JSON validator over the body text. It records the spans of the top-level members
// only; values are checked but never materialised.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : s_(text) {}

    struct Member {
        std::size_t key_begin, key_end;  // the key's JSON text, quotes included
        std::size_t value_begin, value_end;
    };

    // The body must be one JSON object (or nothing / null, read as an empty object).
    bool object_members(std::vector<Member>& members) {
        skip_ws();
        if (i_ == s_.size())
            return true;
        if (s_.compare(i_, 4, "null") == 0) {
            i_ += 4;
            return at_end();
        }
        if (s_[i_] != '{')
            return fail("invalid type: expected a JSON object of arguments");
        ++i_;
        skip_ws();
        if (peek() == '}') {
            ++i_;
            return at_end();
        }
        for (;;) {
            skip_ws();
            Member m{};
            m.key_begin = i_;
            if (peek() != '"')
                return fail("key must be a string");
            if (!string())
                return false;
            m.key_end = i_;
            skip_ws();
            if (peek() != ':')
                return fail("expected `:`");
            ++i_;
            skip_ws();
            m.value_begin = i_;
            if (!value())
                return false;
            m.value_end = i_;
            members.push_back(m);
            skip_ws();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            if (peek() == '}') {
                ++i_;
                return at_end();
            }
            return fail("expected `,` or `}`");
        }
    }

    const std::string& error() const { return error_; }

  private:
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool eof() const { return i_ >= s_.size(); }

    void skip_ws() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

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

    // The length of the leading run of bytes that need no check beyond "is plain": printable
    // ASCII other than `"` and `\\`. Nearly all of a document is such runs, so they are
    // skipped 16 bytes at a time (8 without SSE2), and the first byte that needs a look is
    // found exactly.
    static std::size_t plain_run(const char* p, std::size_t n) {
        std::size_t k = 0;
#if defined(__SSE2__)
        // Signed bytes: everything from 0x80 up is negative, so one "less than 0x20" finds
        // both control bytes and the start of every multi-byte sequence.
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i slash = _mm_set1_epi8('\\');
        for (; k + 16 <= n; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            const __m128i hits =
                _mm_or_si128(_mm_cmplt_epi8(v, space),
                             _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)));
            if (const int mask = _mm_movemask_epi8(hits))
                return k + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            // Each test flags its lowest matching byte without error (a borrow only spoils
            // the flags above it), and in little-endian order the lowest byte comes first.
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

    // At the opening quote; leaves i_ after the closing quote.
    bool string() {
        ++i_;
        for (;;) {
            i_ += plain_run(s_.data() + i_, s_.size() - i_);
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

    // One complete value, iteratively so that deep nesting cannot exhaust the stack.
    bool value() {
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
                    if (c == '{' && !member_key())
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
                skip_ws();
                char d = peek();
                if (d == ',') {
                    ++i_;
                    if (open.back() == '{' && !member_key())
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

    bool member_key() {
        skip_ws();
        if (peek() != '"')
            return fail("key must be a string");
        if (!string())
            return false;
        skip_ws();
        if (peek() != ':')
            return fail("expected `:`");
        ++i_;
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::string error_;
};

}  // namespace

struct Invocation::Index {
    bool ok = false;
    std::string error;
    // Decoded key, value offset and length within body_ (offsets survive moves of the body).
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> members;
};

Invocation::Invocation(std::string command, std::string body, BodyKind kind,
                       std::string window_label, Responder responder)
    : command_(std::move(command)),
      body_(std::move(body)),
      kind_(kind),
      window_label_(std::move(window_label)),
      responder_(std::move(responder)) {}

Invocation::Invocation(Invocation&&) noexcept = default;
Invocation& Invocation::operator=(Invocation&&) noexcept = default;
Invocation::~Invocation() = default;

const Invocation::Index& Invocation::index() const {
    if (index_)
        return *index_;
    auto built = std::make_unique<Index>();
    Scanner scanner(body_);
    std::vector<Scanner::Member> members;
    built->ok = scanner.object_members(members);
    if (!built->ok) {
        built->error = scanner.error();
    } else {
        built->members.reserve(members.size());
        for (const auto& m : members) {
            std::string_view key_text(body_.data() + m.key_begin, m.key_end - m.key_begin);
            std::string key;
            if (key_text.find('\\') == std::string_view::npos) {
                key.assign(key_text.substr(1, key_text.size() - 2));
            } else {
                key = Json::parse(key_text).get<std::string>();  // validated above
            }
            built->members.emplace_back(std::move(key), m.value_begin, m.value_end - m.value_begin);
        }
    }
    index_ = std::move(built);
    return *index_;
}

std::expected<std::optional<std::string_view>, std::string> Invocation::raw_member(
    std::string_view key) const {
    const Index& idx = index();
    if (!idx.ok)
        return std::unexpected(idx.error);
    for (auto it = idx.members.rbegin(); it != idx.members.rend(); ++it) {
        if (std::get<0>(*it) == key)
            return std::string_view(body_.data() + std::get<1>(*it), std::get<2>(*it));
    }
    return std::optional<std::string_view>{};
}

}  // namespace talvor::fw
