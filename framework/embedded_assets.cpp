// Serving the embedded web interface from memory.
#include "embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace talvor::fw {

// Goes by the last extension alone, so "/app.min.js" is matched as ".js". The comparison is
// case-sensitive, and an unlisted extension gets the generic binary type.
std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".webp", "image/webp"},
        {".txt", "text/plain"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: in "/v1.2/readme" the dot is at 3 and the
    // slash at 5, so the file has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    const auto ext = path.substr(dot);
    for (const auto& [suffix, type] : types) {
        if (suffix == ext) return type;
    }
    return "application/octet-stream";
}

// Adds the hashes to the end of the first script-src directive, each exactly as given, so they
// must already carry their CSP quotes. "script-src 'self'; img-src *" becomes "script-src 'self'
// 'sha256-x'; img-src *".
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string_view> script_hashes) {
    std::string hashes;
    for (const auto& hash : script_hashes) {
        hashes += ' ';
        hashes += hash;
    }
    std::string out(policy);
    // The directive ends at the next "; " or at the end of the policy.
    const std::string_view name = "script-src";
    std::size_t at = 0;
    while ((at = out.find(name, at)) != std::string::npos) {
        // The name must stand as a whole word. In "script-src-elem" the character at 10 is '-', so
        // the search moves on from there.
        const bool starts = at == 0 || out[at - 1] == ' ' || out[at - 1] == ';';
        const std::size_t after = at + name.size();
        const bool ends = after == out.size() || out[after] == ' ' || out[after] == ';';
        if (starts && ends) {
            const auto end = out.find(';', after);
            out.insert(end == std::string::npos ? out.size() : end, hashes);
            return out;
        }
        at = after;
    }
    // Without the directive one is appended; an empty policy gets it with no leading separator.
    if (!out.empty()) out += "; ";
    out += "script-src 'self'" + hashes;
    return out;
}

// plain_size must be the exact decompressed size: longer output does not fit the buffer, and
// shorter output fails the decoded comparison.
std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t plain_size) {
    std::string out(plain_size, '\0');
    std::size_t decoded = plain_size;
    const auto result = BrotliDecoderDecompress(
        compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()), &decoded,
        reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != plain_size) return std::nullopt;
    return out;
}

// The path must equal the stored one exactly. An unknown path and a failed decompression both give
// nullopt, and the body is decompressed anew on every call.
std::optional<AssetResponse> serve_embedded(const EmbeddedAssets& assets, std::string_view path,
                                            std::string_view policy) {
    const auto file = std::ranges::find(assets.files, path, &EmbeddedFile::path);
    if (file == assets.files.end()) return std::nullopt;
    auto body = brotli_decompress(file->brotli, file->plain_size);
    if (!body) return std::nullopt;
    AssetResponse response{std::move(*body), std::string(content_type_for(path)), std::nullopt};
    // Only the index page carries the policy; other files leave that field empty.
    if (path == "/index.html") {
        response.content_security_policy = policy_with_script_hashes(policy, assets.script_hashes);
    }
    return response;
}

}  // namespace talvor::fw
