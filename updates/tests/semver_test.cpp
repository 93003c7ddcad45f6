// Version parsing and ordering, as the release check and the signed-version rule use them.
#include <gtest/gtest.h>

#include "updates/semver.hpp"

namespace talvor::updates {
namespace {

TEST(SemVer, ParsesOnlySemanticVersions) {
    // Leading zeros are allowed in build metadata, as in "build.007", though not in numeric
    // pre-release parts.
    for (const char* good : {"1.2.3", "0.0.0", "1.2.3-beta.1", "1.2.3+5", "1.2.3-rc.1+build.007",
                             "10.20.30-alpha-x"}) {
        EXPECT_TRUE(parse_semver(good)) << good;
    }
    // The last entry is larger than an unsigned 64-bit number can hold, so it must be refused, not
    // wrapped round to a smaller version.
    for (const char* bad :
         {"", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b",
          "1.2.3 ", "1.2.x", "1.2.3-ü", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse_semver(bad)) << bad;
    }
    EXPECT_EQ(parse_semver("1.2.3-rc.1+build.007")->text(), "1.2.3-rc.1+build.007");
}

// Number parts compare as numbers, so 1.9.0 comes before 1.10.0 and beta.2 before beta.11. Build
// metadata counts too, which goes beyond the Semantic Versioning precedence rules: 1.4.0+2 is
// lower than 1.4.0+10.
TEST(SemVer, OrdersByNumbersThenPreReleaseThenBuild) {
    // Each row: lower, higher.
    const std::pair<const char*, const char*> rows[] = {
        {"1.4.0", "1.5.0"},
        {"1.3.9", "1.4.0"},
        {"1.9.0", "1.10.0"},
        {"1.4.0-beta.1", "1.4.0"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.4.0", "1.4.0+1"},
        {"1.4.0+1", "1.4.0+2"},
        {"1.4.0+2", "1.4.0+10"},
        {"1.4.0+9", "1.4.0+a"},
        {"1.4.0+a", "1.4.0+a.1"},
    };
    for (const auto& [lower, higher] : rows) {
        auto a = parse_semver(lower);
        auto b = parse_semver(higher);
        ASSERT_TRUE(a && b) << lower << " " << higher;
        // Both directions are checked, so a comparison that gives the same sign whichever way
        // round it is called cannot pass.
        EXPECT_TRUE(compare_semver(*a, *b) < 0) << lower << " < " << higher;
        EXPECT_TRUE(compare_semver(*b, *a) > 0) << higher << " > " << lower;
    }
    // Numeric build parts compare by value, so 05 and 5 tie.
    EXPECT_TRUE(compare_semver(*parse_semver("1.4.0+05"), *parse_semver("1.4.0+5")) == 0);
}

TEST(SemVer, EqualityIncludesBuildMetadata) {
    EXPECT_EQ(*parse_semver("1.2.0"), *parse_semver("1.2.0"));
    // Versions that differ just in build metadata are different releases here, so equality must
    // not ignore it.
    EXPECT_NE(*parse_semver("1.2.0"), *parse_semver("1.2.0+5"));
    EXPECT_NE(*parse_semver("1.2.0"), *parse_semver("1.2.0-rc.1"));
}

}  // namespace
}  // namespace talvor::updates
