// URL scope globs and capability checks.
#include "framework/permissions.hpp"

#include <gtest/gtest.h>

namespace fw = talvor::fw;

// In a glob a bare question mark stands for one character, so a literal one is written in
// brackets.
TEST(UrlGlob, QuestionMarkLiteralAndStarRest) {
    const std::string scope = "https://app.talvor.example/api/auth/desktop/start[?]*";
    EXPECT_TRUE(
        fw::url_glob_match(scope, "https://app.talvor.example/api/auth/desktop/start?state=x&c=1"));
    // The star also matches nothing.
    EXPECT_TRUE(fw::url_glob_match(scope, "https://app.talvor.example/api/auth/desktop/start?"));
    EXPECT_FALSE(fw::url_glob_match(scope, "https://app.talvor.example/api/auth/desktop/start"));
    EXPECT_FALSE(
        fw::url_glob_match(scope, "https://app.talvor.example/api/auth/desktop/startXstate"));
    // The literal question mark must directly follow "start", so a slash between them fails.
    EXPECT_FALSE(fw::url_glob_match(scope, "https://app.talvor.example/api/auth/desktop/start/?a"));
    EXPECT_FALSE(fw::url_glob_match(scope, "https://evil.example/api/auth/desktop/start?x"));
    // A star runs across slashes and question marks alike.
    EXPECT_TRUE(fw::url_glob_match("https://*", "https://a/b/c?d"));
    // The second star has to pass over "YYb" to reach the final c; without that c the match fails,
    // as the pattern must cover the whole text.
    EXPECT_TRUE(fw::url_glob_match("a*b*c", "aXXbYYbc"));
    EXPECT_FALSE(fw::url_glob_match("a*b*c", "aXXbYYb"));
    EXPECT_TRUE(fw::url_glob_match("a?c", "abc"));
    EXPECT_TRUE(fw::url_glob_match("a[*]c", "a*c"));
    EXPECT_FALSE(fw::url_glob_match("a[*]c", "abc"));
}

TEST(Acl, GrantsDeniesAndAppCommands) {
    // Each capability lists its windows and its grants; a grant holds a permission, the URL globs
    // it allows and those it denies.
    fw::Acl acl({
        {"default",
         {"main"},
         {{"core:default", {}, {}},
          {"core:window:allow-minimize", {}, {}},
          {"autostart:allow-enable", {}, {}},
          {"autostart:deny-enable", {}, {}}}},
        {"other", {"tools"}, {{"opener:allow-open-url", {"https://x/*"}, {"https://x/private*"}}}},
    });
    EXPECT_TRUE(acl.allows("plugin:window|minimize", "main"));
    EXPECT_TRUE(acl.allows("plugin:window|is_maximized", "main"));  // core default
    EXPECT_TRUE(acl.allows("plugin:app|version", "main"));
    EXPECT_FALSE(acl.allows("plugin:window|close", "main"));
    EXPECT_FALSE(acl.allows("plugin:autostart|enable", "main"));  // deny wins
    EXPECT_FALSE(acl.allows("plugin:window|minimize", "tools"));
    // No grant names this command: it passes because "main" appears in a capability, and fails for
    // "stranger", which appears in none.
    EXPECT_TRUE(acl.allows("local_read", "main"));
    EXPECT_FALSE(acl.allows("local_read", "stranger"));
    EXPECT_TRUE(acl.url_in_scope("plugin:opener|open_url", "tools", "https://x/a"));
    // This URL fits the allowed glob as well, and the denied one wins.
    EXPECT_FALSE(acl.url_in_scope("plugin:opener|open_url", "tools", "https://x/private/a"));
    // A scope belongs to the windows of its own capability, and "main" has no opener grant.
    EXPECT_FALSE(acl.url_in_scope("plugin:opener|open_url", "main", "https://x/a"));
}
