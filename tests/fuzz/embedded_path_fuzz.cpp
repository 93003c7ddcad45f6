// The embedded-file lookup against any request path: only the table's exact paths answer.
#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/embedded_assets.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace fw = talvor::fw;

namespace {

std::string compressed(std::string_view plain) {
    // The buffer starts at Brotli's worst-case size for this input. The size variable goes in as
    // that capacity and comes back as the number of bytes written, to which the string is then
    // cut.
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

const std::string index_page = "<!doctype html><script type=module src=/assets/a.js></script>";
const std::string script = "console.log(1)";
// Namespace-scope objects in one file are initialised from top to bottom, so the plain texts must
// stay above their compressed forms, and both above the table that uses them.
const std::string index_brotli = compressed(index_page);
const std::string script_brotli = compressed(script);
// Each entry pairs a request path with its compressed stream and the length of the plain text, not
// of the stream.
const std::array files{fw::EmbeddedFile{"/index.html", index_brotli, index_page.size()},
                       fw::EmbeddedFile{"/assets/a.js", script_brotli, script.size()},
                       // A table entry whose stream is corrupt answers nothing.
                       fw::EmbeddedFile{"/broken.css", "not brotli", 9}};
const std::array<std::string_view, 1> hashes{"'sha256-x'"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = talvor::fuzz::text_of(data, size);
    const fw::EmbeddedAssets assets{files, hashes};
    auto answer = fw::serve_embedded(assets, path, "default-src 'self'; script-src 'self'");
    if (answer) {
        // An answer for "/broken.css" would fail here too, since its path is left out on purpose.
        TALVOR_FUZZ_CHECK(path == "/index.html" || path == "/assets/a.js");
        // The policy must be present for the page and absent for the script: both sides are true
        // for "/index.html" and false for "/assets/a.js".
        TALVOR_FUZZ_CHECK(answer->content_security_policy.has_value() == (path == "/index.html"));
    }
    (void)fw::content_type_for(path);
    (void)fw::brotli_decompress(path, 64);
    return 0;
}
