// Validation and compaction of JSON texts with simdjson; nlohmann_json reads the rare texts that
// simdjson refuses although they are valid JSON (integers beyond 64 bits, which the interface's
// JSON.stringify writes for numbers such as 1e20).
#include "core/json_text.hpp"

#include <simdjson.h>

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace talvor::core {

namespace {

// Per-thread working memory, reused from call to call: the parser's buffers, a padded copy of
// the input and the compact output. Each grows to the largest document seen; faulting in fresh
// pages for a multi-megabyte document costs more than parsing it. Beyond this size the memory
// is given back after use.
constexpr std::size_t keep_scratch_bytes = 16u << 20;

struct Scratch {
    simdjson::dom::parser parser;
    std::string input;
    std::string output;
};

Scratch& scratch() {
    thread_local Scratch held;
    return held;
}

// The output is trimmed only before the next use: the text it holds may still be in use.
void trim_scratch() {
    auto& held = scratch();
    if (held.parser.capacity() > keep_scratch_bytes)
        held.parser = simdjson::dom::parser{};
    if (held.input.capacity() > keep_scratch_bytes)
        std::string().swap(held.input);
}

void trim_output() {
    auto& held = scratch();
    if (held.output.capacity() > keep_scratch_bytes)
        std::string().swap(held.output);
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

// Validates `text` and writes its compact form into the scratch output; false when simdjson
// refuses the text. Minifying first doubles as the padded copy the parser needs: when nothing
// was removed (the interface sends compact JSON) the copy is byte for byte the text and is
// parsed in place, which spares a copy and a second pass over megabytes.
bool parse_and_compact(std::string_view text, simdjson::dom::element& root,
                       std::string_view& compact) {
    auto& held = scratch();
    const std::size_t room = text.size() + simdjson::SIMDJSON_PADDING;
    if (held.output.size() < room)
        held.output.resize(room);
    std::size_t length = 0;
    if (simdjson::minify(text.data(), text.size(), held.output.data(), length) !=
        simdjson::SUCCESS) {
        return false;
    }
    compact = std::string_view(held.output.data(), length);
    if (length == text.size()) {
        std::memset(held.output.data() + length, 0, simdjson::SIMDJSON_PADDING);
        return held.parser.parse(held.output.data(), length, false).get(root) == simdjson::SUCCESS;
    }
    // White space went: what is validated must be the text as it was sent.
    return parse_scratch(text).get(root) == simdjson::SUCCESS;
}

std::optional<std::int64_t> simdjson_integer(simdjson::dom::element value) {
    // simdjson keeps every integer that fits in i64 as INT64; UINT64 means above i64's range.
    std::int64_t n = 0;
    if (value.type() != simdjson::dom::element_type::INT64)
        return std::nullopt;
    if (value.get(n) != simdjson::SUCCESS)
        return std::nullopt;
    return n;
}

std::optional<std::int64_t> nlohmann_integer(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<nlohmann::json> nlohmann_parse(std::string_view text) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::string nlohmann_compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool is_valid_json(std::string_view text) {
    const bool valid = !parse_scratch(text).error();
    trim_scratch();
    if (valid)
        return true;
    return nlohmann::json::accept(text);
}

std::optional<std::string> compact_json(std::string_view text) {
    trim_output();
    simdjson::dom::element root;
    std::string_view compact;
    const bool parsed = parse_and_compact(text, root, compact);
    trim_scratch();
    if (parsed)
        return std::string(compact);
    auto value = nlohmann_parse(text);
    if (!value)
        return std::nullopt;
    return nlohmann_compact(*value);
}

std::optional<ParsedDocument> parse_document(std::string_view text) {
    trim_output();
    ParsedDocument document;
    simdjson::dom::element root;
    std::string_view compact;
    if (parse_and_compact(text, root, compact)) {
        simdjson::dom::object object;
        if (root.get(object) == simdjson::SUCCESS) {
            document.is_object = true;
            for (const auto field : object) {
                if (field.key == "userId") {
                    document.user_id.reset();
                    std::string_view user;
                    if (field.value.get(user) == simdjson::SUCCESS)
                        document.user_id.emplace(user);
                } else if (field.key == "version") {
                    document.version = simdjson_integer(field.value);
                } else if (field.key == "generation") {
                    document.generation = simdjson_integer(field.value);
                }
            }
        }
        trim_scratch();
        document.compact = compact;
        return document;
    }
    trim_scratch();

    auto value = nlohmann_parse(text);
    if (!value)
        return std::nullopt;
    if (value->is_object()) {
        document.is_object = true;
        if (auto it = value->find("userId"); it != value->end() && it->is_string()) {
            document.user_id = it->get<std::string>();
        }
        if (auto it = value->find("version"); it != value->end()) {
            document.version = nlohmann_integer(*it);
        }
        if (auto it = value->find("generation"); it != value->end()) {
            document.generation = nlohmann_integer(*it);
        }
    }
    scratch().output = nlohmann_compact(*value);
    document.compact = scratch().output;
    return document;
}

}  // namespace talvor::core
