// Validation of stored JSON texts with simdjson; nlohmann_json reads the rare texts that simdjson
// refuses although they are valid JSON (integers beyond 64 bits, which the interface's
// JSON.stringify writes for numbers such as 1e20).
#include "store/json_text.hpp"

#include <simdjson.h>

#include <cstring>
#include <nlohmann/json.hpp>

namespace talvor::store {

namespace {

static_assert(json_check_room >= simdjson::SIMDJSON_PADDING);

// Per-thread working memory, reused from call to call: the parser's buffers and a padded copy of
// a text that came without room. Each grows to the largest document seen; faulting in fresh
// pages for a multi-megabyte document costs more than parsing it. Beyond this size the memory
// is given back after use.
constexpr std::size_t keep_scratch_bytes = 16u << 20;

struct Scratch {
    simdjson::dom::parser parser;
    std::string input;
};

Scratch& scratch() {
    thread_local Scratch held;
    return held;
}

void trim_scratch() {
    auto& held = scratch();
    if (held.parser.capacity() > keep_scratch_bytes)
        held.parser = simdjson::dom::parser{};
    if (held.input.capacity() > keep_scratch_bytes)
        std::string().swap(held.input);
}

// Parses a copy of `text` with the padding simdjson reads past the end.
simdjson::simdjson_result<simdjson::dom::element> parse_scratch(std::string_view text) {
    auto& held = scratch();
    const std::size_t padded = text.size() + simdjson::SIMDJSON_PADDING;
    if (held.input.size() < padded)
        held.input.resize(padded);
    std::memcpy(held.input.data(), text.data(), text.size());
    std::memset(held.input.data() + text.size(), 0, simdjson::SIMDJSON_PADDING);
    return held.parser.parse(held.input.data(), text.size(), false);
}

}  // namespace

bool is_valid_json(const std::string& text) {
    const bool valid = text.capacity() >= text.size() + simdjson::SIMDJSON_PADDING
                           ? !scratch().parser.parse(text.data(), text.size(), false).error()
                           : !parse_scratch(text).error();
    trim_scratch();
    if (valid)
        return true;
    return nlohmann::json::accept(text);
}

}  // namespace talvor::store
