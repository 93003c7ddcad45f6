// Verification of minisign signatures with libsodium: the public-key and signature files, the
// key id, the signature over the bytes (prehashed with BLAKE2b-512 or legacy) and the global
// signature that binds the trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace talvor::updates {

struct MinisignPublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": signs the BLAKE2b-512 hash of the bytes
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<unsigned char, 64> global_signature{};
};

// Standard base64 with padding; nullopt on anything else.
std::expected<std::string, std::string> decode_base64(std::string_view text);

// The text of a public-key file: an untrusted comment line and the key line.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// The text of a signature file: untrusted comment, signature, trusted comment, global
// signature.
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// Key ids equal, the signature over the bytes holds, and the global signature over the
// signature and its trusted comment holds.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 const MinisignSignature& signature,
                                                 std::span<const unsigned char> bytes);

}  // namespace talvor::updates
