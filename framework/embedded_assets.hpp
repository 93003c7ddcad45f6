// The embedded web interface: a table of URL paths to brotli streams compiled into the
// executable, and the port-independent answer to a request of the custom protocol.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvor::fw {

struct EmbeddedFile {
    std::string_view path;     // "/index.html", "/assets/{name}-{hash}.{ext}"
    std::string_view brotli;   // one brotli stream of the file's exact bytes
    std::size_t plain_size;    // length of the decompressed bytes
};

struct EmbeddedAssets {
    std::span<const EmbeddedFile> files;
    // "'sha256-…'" of every script module, added to script-src of the page's policy.
    std::span<const std::string_view> script_hashes;
};

struct AssetResponse {
    std::string body;
    std::string content_type;
    // The content security policy, set only for "/index.html".
    std::optional<std::string> content_security_policy;
};

// Content type by file extension; unknown extensions are application/octet-stream.
std::string_view content_type_for(std::string_view path);

// The policy with every script hash appended to its script-src directive.
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string_view> script_hashes);

// Decompresses a brotli stream whose plain size is known; nullopt when it is corrupt.
std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t plain_size);

// Answers a request path (without query or fragment) from the table. Only exact keys match:
// nothing is ever resolved against a filesystem, whatever the path holds.
std::optional<AssetResponse> serve_embedded(const EmbeddedAssets& assets, std::string_view path,
                                            std::string_view policy);

}  // namespace talvor::fw
