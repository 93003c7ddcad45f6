// Package signatures made by the minisign tool: both algorithms, the key id, the trusted
// comment's global signature and the version it must name.
#include "update_fixture.hpp"
#include "updates/minisign.hpp"

namespace talvor::updates::testing {
namespace {

class SignatureTest : public UpdateTest {
  protected:
    // Fills in what the signature check needs: version, signature, public key and the rule that
    // the trusted comment names the version. The settings are made afresh on each call, so a test
    // can change one record's key without touching another's.
    ReleaseRecord record(const std::string& version, std::string signature) {
        ReleaseRecord r;
        r.version = version;
        r.signature = std::move(signature);
        auto settings = std::make_shared<UpdaterSettings>();
        settings->pubkey = test_keys().pubkey;
        settings->require_signed_version = true;
        r.settings = settings;
        return r;
    }
    // The view does not own the bytes. A temporary such as package + "x" lives until the end of
    // the full expression, which covers the call it is passed to.
    static std::span<const unsigned char> bytes(const std::string& s) {
        return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
    }
};

TEST_F(SignatureTest, BothAlgorithmsVerifyTheExactBytes) {
    const std::string package = "installer bytes \x01\x02";
    for (bool legacy : {false, true}) {
        const auto r = record("1.5.0", sign(package, comment_for("1.5.0"), legacy));
        EXPECT_TRUE(verify_package_signature(r, bytes(package))) << "legacy=" << legacy;
        // One added byte, or an empty package, must fail under either algorithm, since the
        // signature covers the exact content.
        EXPECT_FALSE(verify_package_signature(r, bytes(package + "x"))) << "legacy=" << legacy;
        EXPECT_FALSE(verify_package_signature(r, bytes(""))) << "legacy=" << legacy;
    }
}

TEST_F(SignatureTest, AnotherKeyOrAnAlteredTrustedCommentFails) {
    const std::string package = "pkg";
    // The last argument signs with the second key pair, whose public key is not the one in the
    // settings.
    EXPECT_FALSE(verify_package_signature(
        record("1.5.0", sign(package, comment_for("1.5.0"), false, true)), bytes(package)));

    // Rewrite the trusted comment but keep both signatures: the global signature catches it.
    const auto text = decode_base64(sign(package, comment_for("1.5.0"))).value();
    auto altered = text;
    const auto at = altered.find("version:1.5.0");
    ASSERT_NE(at, std::string::npos);
    // The 13 characters of "version:1.5.0" make way for a text of equal length, so nothing else in
    // the signature file moves.
    altered.replace(at, 13, "version:1.6.0");
    // The record also says 1.6.0, so the version rule would be met and the refusal has to come
    // from the global signature.
    EXPECT_FALSE(verify_package_signature(record("1.6.0", base64(altered)), bytes(package)));

    // Swap the key id: refused before any signature is checked.
    auto sig = parse_minisign_signature(text).value();
    auto key = parse_minisign_public_key(decode_base64(test_keys().pubkey).value()).value();
    // The untouched signature passes first, so the single bit flipped next is what makes the
    // second call fail.
    EXPECT_TRUE(verify_minisign(key, sig, bytes(package)));
    sig.key_id[0] ^= 1;
    EXPECT_FALSE(verify_minisign(key, sig, bytes(package)));
}

TEST_F(SignatureTest, TrustedCommentMustNameTheReleaseVersion) {
    const std::string package = "pkg";
    // Fields are separated by tabs, so "timestamp:1 version:1.2.0" holds no version field. The
    // first version field counts, and its text must match in full: 1.2.0+5 does not name 1.2.0.
    // "nightly" passes although it is not a semantic version.
    const std::tuple<std::string, std::string, bool> rows[] = {
        {"timestamp:1\tfile:x\tversion:1.2.0", "1.2.0", true},
        {"version:1.2.0\tfile:x", "1.2.0", true},
        {"timestamp:1\tversion:1.2.0", "1.3.0", false},
        {"timestamp:1\tfile:x", "1.2.0", false},
        {"timestamp:1 version:1.2.0", "1.2.0", false},
        {"timestamp:1\tversion:1.2.0+5", "1.2.0", false},
        {"timestamp:1\tversion:1.2.0-rc.1", "1.2.0", false},
        {"version:1.2.0\tversion:9.9.9", "1.2.0", true},
        {"version:nightly", "nightly", true},
    };
    for (const auto& [comment, version, passes] : rows) {
        EXPECT_EQ(verify_package_signature(record(version, sign(package, comment)), bytes(package))
                      .has_value(),
                  passes)
            << comment << " / " << version;
    }
}

TEST_F(SignatureTest, UndecodableInputsFail) {
    const std::string package = "pkg";
    auto good = sign(package, comment_for("1.5.0"));
    EXPECT_FALSE(verify_package_signature(record("1.5.0", "not base64!"), bytes(package)));
    // This decodes as base64 but ends after the first line of a signature file.
    EXPECT_FALSE(verify_package_signature(record("1.5.0", base64("untrusted comment: x\n")),
                                          bytes(package)));
    auto r = record("1.5.0", good);
    // The cast is allowed because record() creates the settings as a non-const object. The
    // signature stays good, so just the key can cause the failure.
    std::const_pointer_cast<UpdaterSettings>(r.settings)->pubkey = base64("garbage");
    EXPECT_FALSE(verify_package_signature(r, bytes(package)));
}

}  // namespace
}  // namespace talvor::updates::testing
