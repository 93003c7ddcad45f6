// Address parsing and resolving as browsers do it, and form-encoded queries.
#include "bridge/url.hpp"

#include <gtest/gtest.h>

namespace talvor::bridge {
namespace {

// Checks the URL functions through their public results: tables of input and expected href for
// parsing and resolving, then separate tests for absent versus empty parts, origin comparison and
// form encoding. Each table row is parsed, checked for success and compared in its serialised
// form, so one string covers all components at once. The input is streamed into the failure
// messages to show which row broke.
TEST(Url, ParsesAndSerialisesAbsoluteAddresses) {
    struct Case {
        const char* input;
        const char* href;  // nullptr: does not parse
    };
    // The rows go from normalising (case, default port, stray whitespace, missing slashes) through
    // number forms of IPv4 (2130706433 is 127 * 2^24 + 1) and IPv6 compression to refusals: port
    // 65536, empty hosts, a leading IPv4 part of 256, five IPv4 parts, two "::" and other schemes.
    const Case cases[] = {
        {"https://app.talvor.example", "https://app.talvor.example/"},
        {"HTTPS://App.Talvor.Example:443/", "https://app.talvor.example/"},
        {"http://localhost:8080", "http://localhost:8080/"},
        {"  https://a.example/x \n", "https://a.example/x"},
        {"https://a.exa\tmple/", "https://a.example/"},
        {"https:a.example", "https://a.example/"},
        {"https://u:p@a.example/?q#f", "https://u:p@a.example/?q#f"},
        {"http://127.1:80/", "http://127.0.0.1/"},
        {"http://0x7f.0.0.1/", "http://127.0.0.1/"},
        {"http://2130706433/", "http://127.0.0.1/"},
        {"http://[0:0:0:0:0:0:0:1]:9/", "http://[::1]:9/"},
        {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
        {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        {"https://a.example:65536/", nullptr},
        {"https://a.example:8x/", nullptr},
        {"https:///", nullptr},
        {"https://user@/", nullptr},
        {"http://256.0.0.1/", nullptr},
        {"http://1.2.3.4.5/", nullptr},
        {"http://[::1/", nullptr},
        {"http://[1::2::3]/", nullptr},
        {"http://a b.example/", nullptr},
        {"http://a%2Fb.example/", nullptr},
        {"http://bücher.example/", nullptr},
        {"ftp://a.example/", nullptr},
        {"app.talvor.example", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.input);
        if (c.href == nullptr) {
            // The message operands are evaluated only when the check fails, which is when `url`
            // holds a value, so the dereference is valid.
            EXPECT_FALSE(url.has_value()) << c.input << " -> " << url->href();
        } else {
            // ASSERT leaves the test here, before the next line would dereference an empty
            // optional.
            ASSERT_TRUE(url.has_value()) << c.input;
            EXPECT_EQ(url->href(), c.href) << c.input;
        }
    }
}

TEST(Url, QueryAndFragmentAreKeptApartFromEmptyOnes) {
    const auto none = parse_url("https://a.example/");
    const auto empty = parse_url("https://a.example/?#");
    ASSERT_TRUE(none && empty);
    EXPECT_FALSE(none->query.has_value());
    EXPECT_FALSE(none->fragment.has_value());
    // An empty optional never equals "", so this also proves that the part is present.
    EXPECT_EQ(empty->query, "");
    EXPECT_EQ(empty->fragment, "");
}

TEST(Url, ResolvesReferencesAgainstABase) {
    const auto base = parse_url("https://a.example/api/auth/me");
    ASSERT_TRUE(base);
    struct Case {
        const char* input;
        const char* href;
    };
    // The base path's last segment "me" is replaced by a plain relative path, while "?q" and "#f"
    // keep it. ".." above the root has no effect, encoded dots count as dots, "%zz" stays as
    // written, and "https:/api/y" is relative because it shares the base's scheme and has one
    // slash.
    const Case cases[] = {
        {"/api/x", "https://a.example/api/x"},
        {"/api/./x", "https://a.example/api/x"},
        {"/api/x/..", "https://a.example/api/"},
        {"/api/../x", "https://a.example/x"},
        {"/api/%2e%2E/x", "https://a.example/x"},
        {"/api/.%2e/x", "https://a.example/x"},
        {"/api/%2e/x", "https://a.example/api/x"},
        {"/api/../../../x", "https://a.example/x"},
        {"/api/a b?c d", "https://a.example/api/a%20b?c%20d"},
        {"/api/é", "https://a.example/api/%C3%A9"},
        {"/api/x?q='\"<>", "https://a.example/api/x?q=%27%22%3C%3E"},
        {"/api/{x}^`", "https://a.example/api/%7Bx%7D%5E%60"},
        {"/api/%zz", "https://a.example/api/%zz"},
        {"/api/x\\..\\..\\y", "https://a.example/y"},
        {"/ap\ti/x", "https://a.example/api/x"},
        {"//b.example/api/x", "https://b.example/api/x"},
        {"x", "https://a.example/api/auth/x"},
        {"../x", "https://a.example/api/x"},
        {"?q", "https://a.example/api/auth/me?q"},
        {"#f", "https://a.example/api/auth/me#f"},
        {"https:/api/y", "https://a.example/api/y"},
        {"http://b.example/", "http://b.example/"},
    };
    for (const auto& c : cases) {
        const auto url = resolve_url(*base, c.input);
        ASSERT_TRUE(url.has_value()) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
    }
}

TEST(Url, OriginsCompareSchemeHostAndEffectivePort) {
    const auto a = parse_url("https://a.example/x");
    const auto b = parse_url("https://a.example:443/y?z");
    const auto c = parse_url("https://a.example:8443/");
    const auto d = parse_url("http://a.example/");
    ASSERT_TRUE(a && b && c && d);
    // No port and an explicit 443 are the same origin under https; path and query play no part.
    EXPECT_EQ(origin_of(*a), origin_of(*b));
    EXPECT_EQ(origin_of(*a).port, 443);
    EXPECT_NE(origin_of(*a), origin_of(*c));
    EXPECT_NE(origin_of(*a), origin_of(*d));
}

TEST(Url, ReadsFormEncodedQueries) {
    // Covers an empty piece (skipped), a name without "=", an empty name, a value containing "=",
    // and an encoded name. "%2B" must come out as a plus although a bare "+" becomes a space.
    const auto pairs = parse_form("a=1&&b=x+y%2Bz&c&=v&d=e=f&%63ode=%41");
    const FormPairs expected{{"a", "1"}, {"b", "x y+z"}, {"c", ""},
                             {"", "v"},  {"d", "e=f"},   {"code", "A"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_TRUE(parse_form("").empty());
}

TEST(Url, WritesFormEncodedQueries) {
    // The "&" and "=" inside the value must be escaped, or reading the text back would split it;
    // "é" is two UTF-8 bytes and so two escapes.
    EXPECT_EQ(serialize_form({{"code", "Ab-_9"}, {"state", "x y&z=é*."}}),
              "code=Ab-_9&state=x+y%26z%3D%C3%A9*.");
}

}  // namespace
}  // namespace talvor::bridge
