// The index of an arguments body: member spans and refusal reasons for bodies whose strings
// hold escapes, control bytes and UTF-8 at every alignment the scanner's word steps can meet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/args.hpp"
#include "framework/invocation.hpp"

namespace fw = talvor::fw;

namespace {

fw::Invocation call(std::string body) {
    return fw::Invocation("cmd", std::move(body), fw::Invocation::BodyKind::json, "main",
                          fw::Responder([](fw::CommandResult) {}));
}

// The member's raw text, or "!" followed by the refusal reason.
std::string raw(const std::string& body, std::string_view key = "k") {
    auto inv = call(body);
    auto found = inv.raw_member(key);
    if (!found)
        return "!" + found.error();
    if (!*found)
        return "<absent>";
    return std::string(**found);
}

}  // namespace

// Answers recorded from the byte-at-a-time scanner, which the word-stepping one must repeat.
TEST(InvocationIndex, TrickyBodies) {
    struct Case {
        std::string body;
        std::string key;
        std::string expected;
    };
    const std::string plain15(15, 'a');
    const std::vector<Case> cases = {
        // Escapes, including ones that straddle an 8-byte word and an escaped quote or
        // backslash right before the closing quote.
        {R"({"k":"ab\"cd\\ef\/gh\b\f\n\r\t"})", "k", R"("ab\"cd\\ef\/gh\b\f\n\r\t")"},
        {R"({"k":"1234567\\"})", "k", R"("1234567\\")"},
        {R"({"k":"123456\"})", "k", "!EOF while parsing a value at line 1 column 16"},
        {R"({"k":"123456\"","j":1})", "j", "1"},
        {R"({"k":"1234567\"x"})", "k", R"("1234567\"x")"},
        {R"({"k":"12\q"})", "k", "!invalid escape at line 1 column 10"},
        {R"({"k":"1234567890\x"})", "k", "!invalid escape at line 1 column 18"},
        {R"({"k":"\)", "k", "!EOF while parsing a value at line 1 column 8"},
        // Unicode escapes: pairs, lone halves, short and non-hex digits.
        {R"({"k":"\u00e9\uD83D\uDE00"})", "k", R"("\u00e9\uD83D\uDE00")"},
        {R"({"\u006b":1,"k":2})", "k", "2"},
        {R"({"k":"\uDE00"})", "k", "!lone surrogate in string at line 1 column 13"},
        {R"({"k":"\uD83Dx"})", "k", "!lone surrogate in string at line 1 column 13"},
        {R"({"k":"\uD83D\u0041"})", "k", "!lone surrogate in string at line 1 column 19"},
        {R"({"k":"\u12G4"})", "k", "!invalid unicode escape at line 1 column 9"},
        {R"({"k":"\u12"})", "k", "!invalid unicode escape at line 1 column 9"},
        // Control bytes: refused inside strings (at their own column), allowed as whitespace.
        {"{\"k\":\"abcdefg\x01\"}", "k", "!control character in string at line 1 column 14"},
        {"{\"k\":\"abcdefgh\x1F\"}", "k", "!control character in string at line 1 column 15"},
        {"{\"k\":\"tab\there\"}", "k", "!control character in string at line 1 column 10"},
        {"{\"k\":\"x\x7F\"}", "k", "\"x\x7F\""},
        {"{\n\t\"k\" :\r\n \"v\"\n}", "k", "\"v\""},
        {"{\n\"a\":1,\n\"k\":\"ab\ncd\"}", "k", "!control character in string at line 3 column 8"},
        // Non-ASCII UTF-8, well formed and not.
        {"{\"k\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}", "k",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"{\"k\":\"1234567\xC3\xA9\"}", "k", "\"1234567\xC3\xA9\""},
        {"{\"k\":\"123456\xF0\x9F\x98\x80\"}", "k", "\"123456\xF0\x9F\x98\x80\""},
        {"{\"k\":\"\xC3\x28\"}", "k", "!invalid UTF-8 in string at line 1 column 7"},
        {"{\"k\":\"abc\x80\"}", "k", "!invalid UTF-8 in string at line 1 column 10"},
        {"{\"k\":\"\xC0\xAF\"}", "k", "!invalid UTF-8 in string at line 1 column 7"},
        {"{\"k\":\"\xE0\x80\xAF\"}", "k", "!invalid UTF-8 in string at line 1 column 7"},
        {"{\"k\":\"\xED\xA0\x80\"}", "k", "!invalid UTF-8 in string at line 1 column 7"},
        {"{\"k\":\"\xF4\x90\x80\x80\"}", "k", "!invalid UTF-8 in string at line 1 column 7"},
        {"{\"k\":\"\xF5\x80\x80\x80\"}", "k", "!invalid UTF-8 in string at line 1 column 7"},
        {"{\"k\":\"\xFF\"}", "k", "!invalid UTF-8 in string at line 1 column 7"},
        {"{\"k\":\"abcdefgh\xE2\x82", "k", "!invalid UTF-8 in string at line 1 column 15"},
        // Strings that end exactly at, just before and just after an 8-byte word, and bodies
        // that end inside a string there.
        {R"({"k":"1"})", "k", R"("1")"},
        {R"({"k":"12345678"})", "k", R"("12345678")"},
        {R"({"k":")" + plain15 + R"("})", "k", "\"" + plain15 + "\""},
        {R"({"k":")" + plain15 + "a\"}", "k", "\"" + plain15 + "a\""},
        {R"({"k":")" + plain15, "k", "!EOF while parsing a value at line 1 column 22"},
        {R"({"k":")" + plain15 + "a", "k", "!EOF while parsing a value at line 1 column 23"},
        {R"({"k":"")", "k", "!EOF while parsing a value at line 1 column 8"},
        // Keys: the last duplicate wins, escaped keys are decoded, nested keys are not members.
        {R"({"k":1,"k":"two"})", "k", R"("two")"},
        {R"({"o":{"k":1}})", "k", "<absent>"},
        {R"({"k":{"a":"\"}"},"z":0})", "k", R"({"a":"\"}"})"},
        // Structure around strings.
        {R"({"k":"v",})", "k", "!key must be a string at line 1 column 10"},
        {R"({"k":"v"} "x")", "k", "!trailing characters at line 1 column 11"},
        {R"(["k"])", "k", "!invalid type: expected a JSON object of arguments at line 1 column 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raw(c.body, c.key), c.expected) << c.body;
}

// One special byte at every position of strings of every length up to three words, with the
// string itself starting at every offset within a word.
TEST(InvocationIndex, SpecialBytesAtEveryAlignment) {
    struct Special {
        std::string bytes;
        std::string reason;  // empty: the string stays valid
    };
    const std::vector<Special> specials = {
        {"\x01", "control character in string"},
        {"\x1F", "control character in string"},
        {"\x80", "invalid UTF-8 in string"},
        {"\xFF", "invalid UTF-8 in string"},
        {"\xC3\xA9", ""},
        {"\\n", ""},
        {"\\u00e9", ""},
        {"\x7F", ""},
        {" ", ""},
        {"~", ""},
    };
    for (std::size_t shift = 0; shift < 8; ++shift) {
        const std::string key(shift + 1, 'k');
        const std::string head = "{\"" + key + "\":\"";
        for (std::size_t length = 0; length <= 24; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                for (const auto& special : specials) {
                    std::string text =
                        std::string(at, 'a') + special.bytes + std::string(length - at, 'b');
                    std::string body = head + text + "\"}";
                    std::string got = raw(body, key);
                    if (special.reason.empty()) {
                        EXPECT_EQ(got, "\"" + text + "\"") << body;
                    } else {
                        EXPECT_EQ(got, "!" + special.reason + " at line 1 column " +
                                           std::to_string(head.size() + at + 1))
                            << body;
                    }
                }
                // Cut off inside the string, and a quote that ends the string early.
                std::string cut = head + std::string(at, 'a');
                EXPECT_EQ(raw(cut, key), "!EOF while parsing a value at line 1 column " +
                                             std::to_string(cut.size() + 1));
                std::string early =
                    head + std::string(at, 'a') + "\"" + std::string(length - at, 'b') + "\"}";
                EXPECT_EQ(raw(early, key), "!expected `,` or `}` at line 1 column " +
                                               std::to_string(head.size() + at + 2))
                    << early;
            }
        }
    }
}

// A document-sized body: the member found is exactly the text sent, and the last byte can
// still spoil it.
TEST(InvocationIndex, LargeStringBody) {
    std::string document = "{\"notes\":\"" + std::string(3 << 20, 'x') + "\",\"n\":1}";
    std::string body = R"({"account":"u","document":)" + document + "}";
    EXPECT_EQ(raw(body, "document"), document);
    body[body.size() - 12] = '\x02';
    EXPECT_EQ(raw(body, "document"),
              "!control character in string at line 1 column " + std::to_string(body.size() - 11));
}
