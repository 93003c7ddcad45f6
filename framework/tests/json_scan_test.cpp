// The scan of a JSON text: its compact form written on the way (short and long pieces between
// blanks, at the very end of the text), the members it notes at the two levels it notes them,
// what it refuses, and the integer reading the store relies on.
#include "framework/json_scan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/invocation.hpp"

namespace fw = talvor::fw;

namespace {

fw::Invocation call(std::string body) {
    return fw::Invocation("cmd", std::move(body), fw::Invocation::BodyKind::json, "main",
                          fw::Responder([](fw::CommandResult) {}));
}

// Random JSON values written twice: compact, and with white space wherever JSON allows it.
class RandomJson {
  public:
    explicit RandomJson(unsigned seed) : random_(seed) {}

    struct Text {
        std::string compact;
        std::string spaced;
    };

    // An object, with the spaced text of each member's value.
    Text object(std::vector<std::pair<std::string, std::string>>& members) {
        Text out;
        open(out, '{');
        const int count = pick(0, 6);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                put(out, ",");
            const std::string name =
                i % 3 == 2 && !members.empty() ? members.front().first : "k" + std::to_string(i);
            put(out, "\"" + name + "\"");
            put(out, ":");
            const std::size_t at = out.spaced.size();
            value(out, 1);
            members.emplace_back(name, out.spaced.substr(at));
            out.spaced += blanks();
        }
        close(out, '}');
        return out;
    }

    Text any() {
        Text out;
        value(out, 0);
        return out;
    }

    // Blank runs of every length around the 16 bytes the compaction copies at once.
    std::string blanks() {
        static constexpr char kinds[] = {' ', '\t', '\n', '\r'};
        if (pick(0, 2) == 0)
            return "";
        std::string run(static_cast<std::size_t>(pick(1, 20)), ' ');
        for (auto& c : run)
            c = kinds[pick(0, 3)];
        return run;
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // A token: the same in both texts, followed by blanks in the spaced one.
    void put(Text& out, const std::string& token) {
        out.compact += token;
        out.spaced += token;
        out.spaced += blanks();
    }

    void open(Text& out, char bracket) { put(out, std::string(1, bracket)); }
    void close(Text& out, char bracket) {
        out.compact += bracket;
        out.spaced += bracket;
    }

    std::string string() {
        // Blanks inside strings are content and stay; escapes stay as written.
        static const std::vector<std::string> pieces = {"a",
                                                        "plain text",
                                                        " ",
                                                        "  ",
                                                        "\\\"",
                                                        "\\\\",
                                                        "\\/",
                                                        "\\n",
                                                        "\\t",
                                                        "\\u00e9",
                                                        "\\ud83d\\ude00",
                                                        "caf\xC3\xA9",
                                                        "\xF0\x9F\x98\x80",
                                                        "x  y",
                                                        "{[,:]}",
                                                        "0123456789abcdef0123456789"};
        std::string out = "\"";
        const int count = pick(0, 12);
        for (int i = 0; i < count; ++i)
            out += pieces[static_cast<std::size_t>(pick(0, static_cast<int>(pieces.size()) - 1))];
        return out + "\"";
    }

    void value(Text& out, int depth) {
        static const std::vector<std::string> scalars = {
            "0",  "-0",   "1.0",   "1e2", "-12.5E-3", "100000000000000000000",
            "42", "true", "false", "null"};
        const int kind = pick(0, depth < 4 ? 3 : 1);
        if (kind <= 1) {
            const std::string text = kind == 0 ? string()
                                               : scalars[static_cast<std::size_t>(pick(
                                                     0, static_cast<int>(scalars.size()) - 1))];
            out.compact += text;
            out.spaced += text;
            return;
        }
        const bool is_object = kind == 3;
        open(out, is_object ? '{' : '[');
        const int count = pick(0, 4);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                put(out, ",");
            if (is_object) {
                put(out, string());
                put(out, ":");
            }
            value(out, depth + 1);
            out.spaced += blanks();
        }
        close(out, is_object ? '}' : ']');
    }

    std::mt19937 random_;
};

std::string scan_error(std::string_view text) {
    auto scanned = fw::ScannedJson::scan(text);
    return scanned ? "accepted" : scanned.error();
}

}  // namespace

TEST(JsonScan, CompactFormKeepsEverythingButBlanks) {
    struct Case {
        std::string text;
        std::string compact;
    };
    const std::vector<Case> cases = {
        {" {\n\t\"a\" : \"x  y\" ,\r\n \"b\" : [ 1 , 2.50 , 1e2 , -0 ] } ",
         R"({"a":"x  y","b":[1,2.50,1e2,-0]})"},
        // Escapes, escaped quotes and backslashes right before a closing quote, as written.
        {R"([ "\" ", "\\", "\u00e9 \/", "a\\\" b" ])", R"(["\" ","\\","\u00e9 \/","a\\\" b"])"},
        // Member order and repeated members stay; big integers keep their digits.
        {R"({ "z" : 1 , "a" : 2 , "z" : 100000000000000000000 })",
         R"({"z":1,"a":2,"z":100000000000000000000})"},
        {"\"caf\xC3\xA9  \"", "\"caf\xC3\xA9  \""},
        {" true ", "true"},
        {"[]", "[]"},
    };
    for (const auto& c : cases) {
        auto scanned = fw::ScannedJson::scan(c.text);
        ASSERT_TRUE(scanned.has_value()) << c.text << ": " << scanned.error();
        const fw::JsonView view = scanned->view();
        EXPECT_EQ(view.compact(), c.compact) << c.text;
        EXPECT_EQ(view.is_compact(), view.text() == c.compact) << c.text;
    }
}

// Random values, blanks of every length between their tokens: the compact form is the value
// without them, through a plain scan and as a member of an arguments body.
TEST(JsonScan, RandomSpacedValuesCompactToTheirTokens) {
    RandomJson random(20250211);
    for (int round = 0; round < 2000; ++round) {
        const auto value = random.any();
        const std::string text = random.blanks() + value.spaced + random.blanks();
        auto scanned = fw::ScannedJson::scan(text);
        ASSERT_TRUE(scanned.has_value()) << text << ": " << scanned.error();
        EXPECT_EQ(scanned->view().compact(), value.compact) << text;
        EXPECT_EQ(scanned->view().text(), value.spaced) << text;

        // Blanks before the member move its place in the compact form; the member is the last
        // thing in the body or not.
        const std::string head = "{" + random.blanks() + "\"n\"" + random.blanks() + ":" +
                                 random.blanks() + "1" + random.blanks() + "," + random.blanks() +
                                 "\"v\"" + random.blanks() + ":" + random.blanks();
        for (const std::string& tail : {std::string("}"), random.blanks() + ",\"z\":[ 0 ] }"}) {
            auto inv = call(head + value.spaced + tail);
            auto member = inv.json_member("v");
            ASSERT_TRUE(member.has_value()) << member.error();
            ASSERT_TRUE(member->has_value());
            EXPECT_EQ((*member)->compact(), value.compact) << head + value.spaced + tail;
            EXPECT_EQ((*member)->text(), value.spaced);
        }
    }
}

// The members of the scanned value, and of an argument whose value is an object: found by their
// decoded names, the last of a repeated name, never one of a deeper object.
TEST(JsonScan, MembersAtTheLevelsNoted) {
    RandomJson random(7);
    for (int round = 0; round < 500; ++round) {
        std::vector<std::pair<std::string, std::string>> members;
        const auto object = random.object(members);
        auto inv = call("{\"document\":" + object.spaced + ",\"k0\":\"outer\"}");
        auto document = inv.json_member("document");
        ASSERT_TRUE(document.has_value() && document->has_value()) << object.spaced;
        auto scanned = fw::ScannedJson::scan(object.spaced);
        ASSERT_TRUE(scanned.has_value());
        for (const fw::JsonView& view : {**document, scanned->view()}) {
            EXPECT_TRUE(view.is_object());
            for (const auto& [name, text] : members) {
                // The last member of that name is the one found.
                std::string last;
                for (const auto& [other, other_text] : members)
                    if (other == name)
                        last = other_text;
                EXPECT_EQ(view.member(name), last) << object.spaced;
            }
            EXPECT_EQ(view.member("absent"), std::nullopt);
        }
    }

    auto inv = call(R"({"d":{"a":{"b":1},"b":2,"user\u0049d":"u"},"l":[{"b":3}],"s":"x"})");
    const fw::JsonView d = inv.json_member("d").value().value();
    EXPECT_EQ(d.member("a"), R"({"b":1})");
    EXPECT_EQ(d.member("b"), "2");
    EXPECT_EQ(d.member("userId"), "\"u\"");
    EXPECT_EQ(d.member("user\\u0049d"), std::nullopt);
    for (const char* key : {"l", "s"}) {
        const fw::JsonView other = inv.json_member(key).value().value();
        EXPECT_FALSE(other.is_object());
        EXPECT_EQ(other.member("b"), std::nullopt);
    }
}

TEST(JsonScan, RefusesWhatIsNotExactlyOneValue) {
    EXPECT_EQ(scan_error(" [1] "), "accepted");
    EXPECT_EQ(scan_error(""), "EOF while parsing a value at line 1 column 1");
    EXPECT_EQ(scan_error("  "), "EOF while parsing a value at line 1 column 3");
    EXPECT_EQ(scan_error("{\"a\":1} x"), "trailing characters at line 1 column 9");
    EXPECT_EQ(scan_error("1 2"), "trailing characters at line 1 column 3");
    EXPECT_EQ(scan_error("{\"a\":1,}"), "key must be a string at line 1 column 8");
    EXPECT_EQ(scan_error("\"\xC3\x28\""), "invalid UTF-8 in string at line 1 column 2");
    EXPECT_EQ(scan_error(R"("\ud800")"), "lone surrogate in string at line 1 column 8");
    EXPECT_EQ(scan_error("01"), "trailing characters at line 1 column 2");
    EXPECT_EQ(scan_error("{\"a\"\n:tru}"), "expected value at line 2 column 2");
}

TEST(JsonScan, IntegersAreWrittenWithoutFractionOrExponent) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"11", 11},
        {"0", 0},
        {"-0", 0},
        {"-7", -7},
        {"9223372036854775807", 9223372036854775807},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"100000000000000000000", std::nullopt},
        {"1.0", std::nullopt},
        {"1e1", std::nullopt},
        {"1E1", std::nullopt},
        {"\"11\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[11]", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(fw::json_integer(text), expected) << text;
}

TEST(JsonScan, StringsDecode) {
    EXPECT_EQ(fw::decode_json_string(R"("plain")"), "plain");
    EXPECT_EQ(fw::decode_json_string(R"("")"), "");
    EXPECT_EQ(fw::decode_json_string(R"("a\"b\\c\u00e9\ud83d\ude00")"),
              "a\"b\\c\xC3\xA9\xF0\x9F\x98\x80");
}
