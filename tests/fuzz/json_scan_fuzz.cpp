// The argument scanner against any body: the compact form it writes reads as the same value as
// the text it accepted, and every member view it notes can be read.
#include <cstdint>
#include <string>

#include "framework/invocation.hpp"
#include "framework/json.hpp"
#include "framework/json_scan.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace fw = talvor::fw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = talvor::fuzz::text_of(data, size);

    if (auto scanned = fw::ScannedJson::scan(text)) {
        const auto view = scanned->view();
        // A reader may still refuse what JSON allows (a number beyond a double, as 1e99999: the
        // argument decoders answer those as unreadable); the compact form reads the same either
        // way.
        const fw::Json whole = fw::Json::parse(text, nullptr, false);
        const fw::Json compact = fw::Json::parse(view.compact(), nullptr, false);
        TALVOR_FUZZ_CHECK(compact.is_discarded() == whole.is_discarded());
        if (!whole.is_discarded())
            TALVOR_FUZZ_CHECK(compact == whole);
    }

    if (auto notes = fw::scan_arguments(text)) {
        for (const auto& member : notes->members) {
            const auto view = notes->view(text, member);
            (void)view.member("a");
            (void)fw::json_integer(view.text());
        }
    }

    // The same body through an invocation, the way every command reads it.
    fw::Invocation inv("fuzz", std::string(text), fw::Invocation::BodyKind::json, "main",
                       fw::Responder([](fw::CommandResult) {}));
    for (const char* key : {"a", "document", "value"}) {
        auto member = inv.json_member(key);
        if (member && *member) {
            (void)(*member)->member("b");
            (void)(*member)->compact();
        }
    }
    return 0;
}
