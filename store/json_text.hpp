// JSON values kept as text between the store and the command bridge. A workspace document can be
// megabytes; building a tree of it to answer it costs several times reading it, so stored texts
// are only checked and then answered as they are.
#pragma once

#include <cstddef>
#include <string>

namespace talvor::store {

// One complete, valid JSON value as text, answered to the interface as it stands.
struct JsonText {
    std::string text;

    static JsonText null() { return JsonText{"null"}; }
    friend bool operator==(const JsonText&, const JsonText&) = default;
};

// Room after a text's end that lets is_valid_json check it where it lies instead of in a copy:
// read stored texts with this many spare bytes (sql::read_text).
inline constexpr std::size_t json_check_room = 64;

// True when `text` holds exactly one valid JSON value.
bool is_valid_json(const std::string& text);

}  // namespace talvor::store
