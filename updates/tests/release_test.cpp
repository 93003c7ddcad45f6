// The trusted download address rule and the release document rules with the version decision.
#include <gtest/gtest.h>

#include "updates/release.hpp"

namespace talvor::updates {
namespace {

// Checks two decisions about an offered release: whether its download address may be used, and
// whether its document is valid and newer than the running version. The tables pair an input with
// the expected answer. read() passes a document together with settings, so a test can change the
// running version between two calls. Its result has two layers: an error for a document that
// breaks the rules, and an empty optional for one that is not newer.
constexpr const char* host = "releases.talvor.example";

TEST(TrustedReleaseUrl, OnlyHttpsOnTheReleaseHostUnderTheWindowsPath) {
    // Port 443 is the https default, host names ignore case, and query and fragment play no part,
    // so those pass. The path is compared with case and needs the slash after windows. Names that
    // merely contain the release host, before or after other labels, are refused.
    const std::pair<const char*, bool> rows[] = {
        {"https://releases.talvor.example/releases/windows/talvor-setup.exe", true},
        {"https://releases.talvor.example:443/releases/windows/a.exe", true},
        {"https://RELEASES.Talvor.Example/releases/windows/a.exe", true},
        {"https://releases.talvor.example/releases/windows/a.exe?x=1#frag", true},
        {"https://releases.talvor.example/releases/windows/", true},
        {"https://releases.talvor.example:8443/releases/windows/a.exe", false},
        {"http://releases.talvor.example/releases/windows/a.exe", false},
        {"https://user@releases.talvor.example/releases/windows/a.exe", false},
        {"https://user:pw@releases.talvor.example/releases/windows/a.exe", false},
        {"https://:pw@releases.talvor.example/releases/windows/a.exe", false},
        {"https://releases.talvor.example/releases/windows", false},
        {"https://releases.talvor.example/releases/linux/a.exe", false},
        {"https://releases.talvor.example/Releases/windows/a.exe", false},
        {"https://evil.releases.talvor.example/releases/windows/a.exe", false},
        {"https://releases.talvor.example.evil.test/releases/windows/a.exe", false},
        {"https://127.0.0.1/releases/windows/a.exe", false},
    };
    for (const auto& [address, trusted] : rows) {
        auto url = parse_url(address);
        // Each address must parse, so a refusal below comes from the rule and not from the parser.
        ASSERT_TRUE(url) << address;
        EXPECT_EQ(is_trusted_release_url(*url, host), trusted) << address;
    }
}

TEST(ReleaseDocument, PubDateMustBeRfc3339) {
    // 2024 is a leap year, second 60 is allowed for leap seconds, and t and z may be lower case.
    for (const char* good : {"2024-05-01T10:00:00Z", "2024-02-29T23:59:60.5+02:00",
                             "2024-05-01t10:00:00z", "2024-05-01T10:00:00-07:30"}) {
        EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
    }
    // 2023 has no 29 February and hours end at 23. The space, the missing offset, the point
    // without digits and the offset without a colon break the form.
    for (const char* bad : {"2024-05-01", "2023-02-29T10:00:00Z", "2024-13-01T10:00:00Z",
                            "2024-05-01T24:00:00Z", "2024-05-01 10:00:00Z", "2024-05-01T10:00:00",
                            "2024-05-01T10:00:00.Z", "2024-05-01T10:00:00+0200"}) {
        EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
    }
}

class ReleaseDocumentTest : public ::testing::Test {
  protected:
    std::shared_ptr<UpdaterSettings> settings = [] {
        auto s = std::make_shared<UpdaterSettings>();
        s->running_version = "1.4.0";
        s->release_host = host;
        return s;
    }();

    static fw::Json entry(const char* file = "a.exe") {
        return {{"url", std::string("https://releases.talvor.example/releases/windows/") + file},
                {"signature", "c2ln"}};
    }
    std::expected<std::optional<ReleaseRecord>, ReleaseDocumentError> read(const fw::Json& doc) {
        return release_from_document(doc, settings);
    }
};

TEST_F(ReleaseDocumentTest, NewerOnlyWhenAboveTheRunningVersion) {
    // Leading v's are dropped. Build metadata takes part in the order here, although SemVer gives
    // it no rank: 1.4.0+2 is above 1.4.0+1, and plain 1.4.0 is not.
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"1.4.0", "v1.5.0", true},        {"1.4.0", "1.4.0", false},
        {"1.4.0", "1.4.0-beta.1", false}, {"1.4.0", "1.3.9", false},
        {"1.4.0+1", "1.4.0+2", true},     {"1.4.0+1", "1.4.0", false},
        {"1.4.0-rc.1", "1.4.0", true},    {"1.4.0", "vv1.4.1", true},
    };
    for (const auto& [running, offered, newer] : rows) {
        settings->running_version = running;
        auto r = read({{"version", offered}, {"url", entry()["url"]}, {"signature", "c2ln"}});
        ASSERT_TRUE(r) << offered;
        EXPECT_EQ(r->has_value(), newer) << running << " vs " << offered;
    }
    settings->running_version = "1.4.0";
    auto r =
        read({{"version", "v1.5.0"}, {"notes", "N"}, {"platforms", {{"windows-x86_64", entry()}}}});
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->version, "1.5.0") << "normalised, without the v";
    EXPECT_EQ((*r)->notes, "N");
    EXPECT_EQ((*r)->release_json["version"], "v1.5.0") << "the document is kept as received";
}

TEST_F(ReleaseDocumentTest, PlatformEntryIsChosenByKeyWithTheInstallerKindFirst) {
    // name stands in for version, and platforms wins over the address at the top. Of the two
    // Windows keys the one ending in -nsis is taken, so full.exe beats short.exe and top.exe.
    auto r = read({{"name", "1.5.0"},
                   {"url", "https://releases.talvor.example/releases/windows/top.exe"},
                   {"signature", "dG9w"},
                   {"platforms",
                    {{"windows-x86_64", entry("short.exe")},
                     {"windows-x86_64-nsis", entry("full.exe")},
                     {"linux-x86_64", entry("linux.bin")}}}});
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->download_url.path, "/releases/windows/full.exe");

    r = read({{"version", "1.5.0"}, {"platforms", {{"windows-x86_64", entry("short.exe")}}}});
    EXPECT_EQ((*r)->download_url.path, "/releases/windows/short.exe");
}

TEST_F(ReleaseDocumentTest, RefusesDocumentsThatBreakTheRules) {
    using enum ReleaseDocumentError;
    // A broken entry for another platform counts too: the linux one with a bad address and no
    // signature spoils a document whose Windows entry is fine. no_platform_entry is kept for a
    // document that is in order but has nothing for this platform.
    const std::pair<fw::Json, ReleaseDocumentError> rows[] = {
        {fw::Json::array(), not_a_release},
        {{{"url", entry()["url"]}, {"signature", "c2ln"}}, not_a_release},
        {{{"version", "1.5"}, {"url", entry()["url"]}, {"signature", "c2ln"}}, not_a_release},
        {{{"version", 15}, {"url", entry()["url"]}, {"signature", "c2ln"}}, not_a_release},
        {{{"version", "1.5.0"}, {"signature", "c2ln"}}, not_a_release},
        {{{"version", "1.5.0"}, {"url", "not a url"}, {"signature", "c2ln"}}, not_a_release},
        {{{"version", "1.5.0"}, {"url", entry()["url"]}}, not_a_release},
        {{{"version", "1.5.0"},
          {"pub_date", "yesterday"},
          {"url", entry()["url"]},
          {"signature", "c2ln"}},
         not_a_release},
        {{{"version", "1.5.0"},
          {"platforms", {{"windows-x86_64", entry()}, {"linux-x86_64", {{"url", "x"}}}}}},
         not_a_release},
        {{{"version", "1.5.0"}, {"platforms", {{"darwin-aarch64", entry()}}}}, no_platform_entry},
    };
    for (const auto& [doc, error] : rows) {
        auto r = read(doc);
        ASSERT_FALSE(r) << doc.dump();
        EXPECT_EQ(r.error(), error) << doc.dump();
    }
    // An older release without a usable entry is simply not newer.
    auto r = read({{"version", "1.3.0"}, {"platforms", {{"darwin-aarch64", entry()}}}});
    // 1.3.0 is below 1.4.0, so the version settles it before the missing entry matters; the same
    // platforms with 1.5.0 are an error above.
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
}

}  // namespace
}  // namespace talvor::updates
