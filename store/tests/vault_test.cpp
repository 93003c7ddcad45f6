// The credential vault over the headless port's in-memory store: round trips of any text,
// deletes, and refusals that leave the earlier value in place.
#include <gtest/gtest.h>

#include "framework/headless/harness.hpp"
#include "store/tests/test_folder.hpp"
#include "store/vault.hpp"

using namespace talvor;
using fw::Json;
using fw::headless::HeadlessHarness;
using store::testing::TestFolder;

namespace {

// Folds success and failure into one Json, so that a single EXPECT_EQ covers both: a success gives
// its own value, a failure gives a string such as "error:VAULT_UNAVAILABLE".
Json answer(const fw::CommandResult& result) {
    return result ? *result : Json("error:" + result.error());
}

class VaultTest : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a harness
    // that did not start.
    void SetUp() override { ASSERT_TRUE(harness_.start()); }

    Json get(const std::string& key) { return answer(store::vault_get(harness_.app(), key)); }
    // A nullopt takes the delete branch of vault_set; a string, even an empty one, is stored.
    Json set(const std::string& key, std::optional<std::string> value) {
        return answer(store::vault_set(harness_.app(), key, value));
    }

    // Must stay above harness_: members are built in order and destroyed in reverse, so the
    // harness is created and torn down while HOME and the XDG folders still point into the
    // temporary folder.
    TestFolder temp_;
    HeadlessHarness harness_;
};

TEST_F(VaultTest, AnyTextRoundTripsUnderTheApplicationsService) {
    EXPECT_EQ(get("session"), Json(nullptr));
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"session", "plain ascii token"},
        {"session:0", "Grüße, Ünïcødé – ça va"},
        {"session:1", "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E astral"},  // outside the BMP
        {"", ""},
        {"k\xC3\xA9y with spaces", "{\"json\":[1,2]}"},
    };
    for (const auto& [key, value] : entries)
        EXPECT_EQ(set(key, value), Json(nullptr)) << key;
    // Reading starts only after every write is done, so a key that overwrote another, such as
    // "session:0" over "session", would show here.
    for (const auto& [key, value] : entries)
        EXPECT_EQ(get(key), Json(value)) << key;

    // One entry per key, under the service the vault owns; nothing else is stored.
    const auto stored = harness_.port().credentials();
    EXPECT_EQ(stored.size(), entries.size());
    for (const auto& [key, value] : entries)
        EXPECT_EQ(stored.at({"com.talvor.desktop", key}), value) << key;

    EXPECT_EQ(set("session", "replaced"), Json(nullptr));
    EXPECT_EQ(get("session"), Json("replaced"));
}

TEST_F(VaultTest, DeletingIsNeverAnErrorForAMissingEntry) {
    EXPECT_EQ(set("never-written", std::nullopt), Json(nullptr));
    EXPECT_EQ(set("session", "token"), Json(nullptr));
    EXPECT_EQ(set("session", std::nullopt), Json(nullptr));
    EXPECT_EQ(get("session"), Json(nullptr));
    // The entry is already gone, so this second delete takes the missing-entry path for a key that
    // once existed.
    EXPECT_EQ(set("session", std::nullopt), Json(nullptr));
    EXPECT_TRUE(harness_.port().credentials().empty());
}

TEST_F(VaultTest, RefusalsAreVaultUnavailableAndKeepTheEarlierValue) {
    ASSERT_EQ(set("session", "earlier"), Json(nullptr));

    // "earlier" has 7 characters and would fit in 8; the text below has 26 and is refused.
    harness_.port().limit_secret_length(8);
    EXPECT_EQ(set("session", "far too long for the store"), Json("error:VAULT_UNAVAILABLE"));
    EXPECT_EQ(get("session"), Json("earlier"));
    harness_.port().limit_secret_length(std::nullopt);

    harness_.port().refuse_credentials({"set"});
    EXPECT_EQ(set("session", "other"), Json("error:VAULT_UNAVAILABLE"));
    harness_.port().refuse_credentials({"remove"});
    EXPECT_EQ(set("session", std::nullopt), Json("error:VAULT_UNAVAILABLE"));
    // One read covers both refusals above: neither the refused write of "other" nor the refused
    // delete touched the entry.
    EXPECT_EQ(get("session"), Json("earlier"));

    // A failed read is a failure, never mistaken for a missing entry.
    harness_.port().refuse_credentials({"get"});
    EXPECT_EQ(get("session"), Json("error:VAULT_UNAVAILABLE"));
    // A key without an entry reads as null while the store works, so the error here shows that the
    // two cases stay apart.
    EXPECT_EQ(get("never-written"), Json("error:VAULT_UNAVAILABLE"));
}

}  // namespace
