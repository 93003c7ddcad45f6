// The embedded table against the built web interface, and how the custom protocol answers.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "context/web_assets.hpp"
#include "framework/embedded_assets.hpp"

namespace fs = std::filesystem;
using talvor::fw::serve_embedded;

namespace {

// The byte comparison below holds only when the embedded table was generated from this same
// folder, so the macro must name the build output that was embedded.
const fs::path dist_folder{TALVOR_WEB_DIST};
// script-src stands last and has no trailing semicolon. The hash test relies on both: it expects
// the served policy to begin with this exact text and to hold no semicolon after it.
constexpr std::string_view policy =
    "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost; style-src 'self' "
    "'unsafe-inline'; img-src 'self' data: blob:; script-src 'self'";

// Binary mode keeps line endings untranslated. A file that cannot be opened yields an empty string
// rather than an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a source token in the form a content security policy lists: the digest in standard padded
// base64, between single quotes. The encoded length macro already counts the terminating NUL.
std::string sha256_token(const std::string& bytes) {
    unsigned char digest[32];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char b64[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string("'sha256-") + b64 + "'";
}

const auto& assets() {
    return talvor::context::web_assets();
}

}  // namespace

TEST(EmbeddedAssets, EveryFileOfTheBuildIsServedByteForByte) {
    std::set<std::string> on_disk;
    for (const auto& entry : fs::recursive_directory_iterator(dist_folder)) {
        const auto relative = fs::relative(entry.path(), dist_folder).generic_string();
        // Only the first character of the relative path is looked at, so ".vite/x" is skipped
        // while "assets/.x" would still be expected in the table.
        if (entry.is_regular_file() && !relative.starts_with('.'))
            on_disk.insert("/" + relative);
    }
    ASSERT_FALSE(on_disk.empty());
    // With equal counts and every disk path found below, the table has no room for an entry the
    // build lacks.
    ASSERT_EQ(assets().files.size(), on_disk.size());
    for (const auto& path : on_disk) {
        auto response = serve_embedded(assets(), path, policy);
        ASSERT_TRUE(response) << path;
        // The leading slash has to go: joining a path that starts with one would discard
        // dist_folder on POSIX.
        EXPECT_EQ(response->body, read_file(dist_folder / path.substr(1))) << path;
    }
}

TEST(EmbeddedAssets, AssetNamesCarryAnEightCharacterHash) {
    // The hash may itself contain "-" or "_", but a second extension such as ".js.map" does not
    // match.
    const std::regex hashed{R"(^/assets/.+-[A-Za-z0-9_-]{8}\.[a-z0-9]+$)"};
    for (const auto& file : assets().files) {
        if (std::string_view(file.path).starts_with("/assets/")) {
            EXPECT_TRUE(std::regex_match(std::string(file.path), hashed)) << file.path;
        }
    }
}

TEST(EmbeddedAssets, EveryScriptModuleIsHashedIntoThePagePolicy) {
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure.
    ASSERT_GE(sodium_init(), 0);
    const auto page = serve_embedded(assets(), "/index.html", policy);
    ASSERT_TRUE(page && page->content_security_policy);
    const auto& served_policy = *page->content_security_policy;
    const std::set<std::string_view> listed(assets().script_hashes.begin(),
                                            assets().script_hashes.end());
    std::size_t scripts = 0;
    for (const auto& file : assets().files) {
        if (!std::string_view(file.path).ends_with(".js"))
            continue;
        ++scripts;
        // Hashes the body as served, since that is what a browser compares with the policy.
        const auto token = sha256_token(serve_embedded(assets(), file.path, policy)->body);
        // 8 characters of prefix with its quote, 44 of base64 for 32 bytes, and the closing quote
        // make 53.
        EXPECT_EQ(token.size(), 53u);
        EXPECT_TRUE(listed.contains(token)) << file.path;
        EXPECT_NE(served_policy.find(token), std::string::npos) << file.path;
    }
    // A leftover hash that belongs to no script passes the loop unnoticed, but makes these counts
    // differ.
    EXPECT_EQ(scripts, assets().script_hashes.size());
    // The hashes extend script-src, which stays the last directive, and nothing else changes.
    EXPECT_TRUE(served_policy.starts_with(std::string(policy)));
    // The search starts just past the original text, so a directive appended after script-src
    // would be found by its separator.
    EXPECT_EQ(served_policy.find(';', policy.size()), std::string::npos);
}

TEST(EmbeddedAssets, OnlyThePageCarriesThePolicy) {
    for (const auto& file : assets().files) {
        const auto response = serve_embedded(assets(), file.path, policy);
        EXPECT_EQ(response->content_security_policy.has_value(), file.path == "/index.html");
    }
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-abcdefgh.js", "text/javascript"},
        {"/assets/index-abcdefgh.css", "text/css"},
        {"/assets/inter-latin-wght-normal-abcdefgh.woff2", "font/woff2"},
        {"/google-g.png", "image/png"},
        {"/assets/no-extension", "application/octet-stream"},
        {"/assets.d/file", "application/octet-stream"},
    };
    // These paths need no entry in the table, because the type is derived from the path alone. In
    // "/assets.d/file" the dot belongs to a folder, so there is no extension.
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(talvor::fw::content_type_for(path), type) << path;
    }
    for (const auto& file : assets().files) {
        EXPECT_EQ(serve_embedded(assets(), file.path, policy)->content_type,
                  talvor::fw::content_type_for(file.path));
    }
}

TEST(EmbeddedAssets, PathsWithoutAnEntryAreNotFound) {
    // A path must equal an entry as written: no default page, no query or fragment stripping, no
    // case folding, dot-segment resolution or percent-decoding.
    const std::string_view paths[] = {
        "",
        "/",
        "index.html",
        "/index.html?x=1",
        "/index.html#top",
        "/INDEX.HTML",
        "/./index.html",
        "/assets/../index.html",
        "/%2e%2e/index.html",
        "/../../etc/passwd",
        "/%2Fetc%2Fpasswd",
        "//etc/passwd",
        "/assets/",
        "/CMakeLists.txt",
    };
    for (const auto path : paths) {
        EXPECT_FALSE(serve_embedded(assets(), path, policy)) << path;
    }
}

TEST(EmbeddedAssets, PolicyGainsHashesWhereverScriptSrcStands) {
    const std::string_view hashes[] = {"'sha256-a'", "'sha256-b'"};
    EXPECT_EQ(talvor::fw::policy_with_script_hashes("script-src 'self'; img-src 'self'", hashes),
              "script-src 'self' 'sha256-a' 'sha256-b'; img-src 'self'");
    // A script-src directive replaces default-src for scripts, so the added one has to repeat
    // 'self' or the page's own scripts would lose their permission.
    EXPECT_EQ(talvor::fw::policy_with_script_hashes("default-src 'self'", hashes),
              "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'");
    // A directive whose name merely contains "script-src" is left alone.
    EXPECT_EQ(talvor::fw::policy_with_script_hashes("x-script-src a; script-src b", hashes),
              "x-script-src a; script-src b 'sha256-a' 'sha256-b'");
}

TEST(EmbeddedAssets, CorruptStreamIsNotServed) {
    // The path matches an entry, so the refusal comes from the content and not from the lookup.
    const talvor::fw::EmbeddedFile broken[] = {{"/index.html", "not brotli", 10}};
    const talvor::fw::EmbeddedAssets table{broken, {}};
    EXPECT_FALSE(serve_embedded(table, "/index.html", policy));
}
