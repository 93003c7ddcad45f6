// minisign file parsing and Ed25519 verification through libsodium.
#include "updates/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace talvor::updates {

namespace {

// Reads minisign's text files into fixed-size keys and signatures and checks them against a
// package. The parsers split the text into lines, decode the base64 lines to exact lengths and cut
// them into fields. verify_minisign then takes both parsed values and the bytes: key ids first,
// the package signature next, the trusted comment last. Parsing proves nothing about authenticity,
// so a parsed signature and its comment count for nothing until verify_minisign has succeeded.
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

bool sodium_ready() {
    // sodium_init answers 0 the first time and 1 if the library was already set up, so both pass.
    // The static makes the call happen once, even with several threads.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Splits at "\n", dropping a "\r" before it, so files written on either platform read alike.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
    // Empty lines in between are kept, so line positions hold.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::expected<std::vector<unsigned char>, std::string> decode_fixed(std::string_view text,
                                                                    std::size_t size) {
    auto decoded = decode_base64(text);
    if (!decoded)
        return std::unexpected(decoded.error());
    // The exact length is what lets the parsers copy from fixed offsets without further bounds
    // checks.
    if (decoded->size() != size)
        return std::unexpected("unexpected length");
    return std::vector<unsigned char>(decoded->begin(), decoded->end());
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
    if (!sodium_ready())
        return std::unexpected("crypto library unavailable");
    // Each four characters give at most three bytes, and the extra three cover an incomplete last
    // group. For 56 characters this reserves 45 bytes, of which 42 are used.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character and may still report
    // success. Comparing end with the end of the text refuses such trailing characters.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::unexpected("invalid base64");
    }
    out.resize(length);
    return out;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
    const auto lines = lines_of(text);
    // Lines after the second are ignored.
    if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix)) {
        return std::unexpected("not a public key file");
    }
    // Two bytes of algorithm, eight of key id and 32 of key make 42 bytes, which is 56 base64
    // characters.
    auto raw = decode_fixed(lines[1], 2 + 8 + 32);
    if (!raw)
        return std::unexpected(raw.error());
    if ((*raw)[0] != 'E' || (*raw)[1] != 'd')
        return std::unexpected("unknown key algorithm");
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
    const auto lines = lines_of(text);
    // The prefixes fix the order of the lines; a file whose trusted comment is not on the third
    // line is refused.
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) ||
        !lines[2].starts_with(trusted_prefix)) {
        return std::unexpected("not a signature file");
    }
    // Laid out like the key line but with a 64-byte signature: 74 bytes in all, or 100 characters
    // with padding.
    auto raw = decode_fixed(lines[1], 2 + 8 + 64);
    if (!raw)
        return std::unexpected(raw.error());
    MinisignSignature sig;
    if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
        // The case of the second letter alone decides whether the raw bytes or their hash were
        // signed.
        sig.prehashed = false;
    } else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
        sig.prehashed = true;
    } else {
        return std::unexpected("unknown signature algorithm");
    }
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    // The prefix is cut off because the global signature covers the comment's text without it.
    sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    auto global = decode_fixed(lines[3], 64);
    if (!global)
        return std::unexpected(global.error());
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 const MinisignSignature& signature,
                                                 std::span<const unsigned char> bytes) {
    if (!sodium_ready())
        return std::unexpected("crypto library unavailable");
    // Separates a wrong key from damaged bytes. The id is only a label; the signature checks below
    // are what prove the key.
    if (key.key_id != signature.key_id)
        return std::unexpected("signed with another key");

    // Starts as a failure, so success can come only from libsodium's answer of 0.
    int verified = -1;
    if (signature.prehashed) {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        // Without a key and at the full 64 bytes this is plain BLAKE2b-512, and the signature is
        // checked over the hash instead of the package.
        crypto_generichash(hash.data(), hash.size(), bytes.data(), bytes.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                               key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature.signature.data(), bytes.data(),
                                               bytes.size(), key.key.data());
    }
    if (verified != 0)
        return std::unexpected("signature does not match");

    // The signed message is the 64 signature bytes followed directly by the comment. A comment
    // taken from another signature therefore does not pass.
    std::vector<unsigned char> global_message(signature.signature.begin(),
                                              signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                    global_message.size(), key.key.data()) != 0) {
        return std::unexpected("trusted comment does not match");
    }
    return {};
}

}  // namespace talvor::updates
