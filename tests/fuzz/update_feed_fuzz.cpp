// The release feed reader against any document an endpoint answers with.
#include <cstdint>
#include <memory>

#include "framework/json.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "updates/release.hpp"

namespace updates = talvor::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = talvor::fuzz::text_of(data, size);
    static const auto settings = [] {
        auto s = std::make_shared<updates::UpdaterSettings>();
        s->running_version = "1.4.0";
        s->release_host = "releases.talvor.example";
        return s;
    }();
    const auto document = talvor::fw::Json::parse(text, nullptr, false);
    if (!document.is_discarded()) {
        auto record = updates::release_from_document(document, settings);
        // The trust rule is applied by the check, download and restore that use a record, not
        // by the reader; a record still names a version and a download address.
        if (record && *record) {
            TALVOR_FUZZ_CHECK(!(*record)->version.empty() && !(*record)->download_url.href.empty());
            (void)updates::is_trusted_release_url(**record);
        }
    }
    if (auto url = updates::parse_url(text))
        (void)updates::is_trusted_release_url(*url, settings->release_host);
    (void)updates::is_rfc3339_date_time(text);
    return 0;
}
