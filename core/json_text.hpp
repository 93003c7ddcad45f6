// JSON values kept as text between the command bridge and the store. A workspace document can
// be megabytes; building a tree of it and writing the tree back costs several times its database
// write, so documents are validated and compacted in one fast pass instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvor::core {

// One complete, valid JSON value as text, answered to the interface as it stands.
struct JsonText {
    std::string text;

    static JsonText null() { return JsonText{"null"}; }
    friend bool operator==(const JsonText&, const JsonText&) = default;
};

// True when `text` holds exactly one valid JSON value.
bool is_valid_json(std::string_view text);

// The same value written as compact JSON, or nullopt when `text` is not one valid JSON value.
// Insignificant white space goes; strings, numbers and member order stay as they were written.
std::optional<std::string> compact_json(std::string_view text);

// The members of a workspace document that the store checks on write, read in the same pass that
// validates the document and produces its compact text.
struct ParsedDocument {
    bool is_object = false;
    std::optional<std::string> user_id;      // `userId` when it is a JSON string
    std::optional<std::int64_t> version;     // `version` when it is a JSON integer in i64 range
    std::optional<std::int64_t> generation;  // `generation` when it is a JSON integer in i64 range
    // The document written compact, in this thread's working memory: valid until the thread's
    // next call of a function of this file.
    std::string_view compact;
};

// nullopt when `text` is not one valid JSON value. A member that occurs more than once counts
// with its last occurrence, as every JSON reader of the interface sees it.
std::optional<ParsedDocument> parse_document(std::string_view text);

}  // namespace talvor::core
