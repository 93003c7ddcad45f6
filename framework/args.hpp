// Argument decoders: each takes one member of an invocation's arguments object by its JSON name
// and converts it to a C++ value. The error is the exact text the bridge answers with:
//   absent required member   "command {name} missing required key {key}"
//   wrong JSON form          "invalid args `{key}` for command `{name}`: {reason}"
//   bytes body               "command {name} expected a value for key {key} but the IPC call used
//                             a bytes payload"
// A body that is not a JSON object answers the invalid-args text for the first key asked for.
// Members no decoder asks for are ignored. Only the asked member is parsed. Command rows name
// these decoders (framework/command_table.hpp) rather than calling them.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/invocation.hpp"
#include "framework/json.hpp"

namespace talvor::fw {

template <class T>
using Arg = std::expected<T, std::string>;

// One {reminderEntryId, dueDate} pair; the contents are validated by the command's body.
struct ArgOccurrence {
    std::string reminder_entry_id;
    std::string due_date;
    friend bool operator==(const ArgOccurrence&, const ArgOccurrence&) = default;
};

Arg<std::string> arg_text(const Invocation& inv, std::string_view key);
Arg<bool> arg_bool(const Invocation& inv, std::string_view key);
Arg<std::uint32_t> arg_u32(const Invocation& inv, std::string_view key);
Arg<std::uint64_t> arg_u64(const Invocation& inv, std::string_view key);
// Absent and null are nullopt; a fraction or a value outside int64 is refused.
Arg<std::optional<std::int64_t>> arg_i64_or_null(const Invocation& inv, std::string_view key);
// Any JSON value, passed on unchanged (null included); required.
Arg<Json> arg_json(const Invocation& inv, std::string_view key);
// Any JSON value; null and absent are nullopt.
Arg<std::optional<Json>> arg_json_or_null(const Invocation& inv, std::string_view key);
// The member's JSON text exactly as sent, without parsing it (required; null is "null").
Arg<std::string_view> arg_raw_json(const Invocation& inv, std::string_view key);
// The same as a view of the text the bridge has validated (required; null is "null"): what the
// body reads from it (members, the compact form) needs no second pass over the text.
Arg<JsonView> arg_json_view(const Invocation& inv, std::string_view key);
Arg<std::optional<std::string>> arg_text_or_null(const Invocation& inv, std::string_view key);
Arg<std::vector<std::string>> arg_texts(const Invocation& inv, std::string_view key);
// Null and absent are an empty list.
Arg<std::vector<std::string>> arg_texts_or_null(const Invocation& inv, std::string_view key);
// A JSON object whose members are all strings; duplicate names collapse to the last.
Arg<std::map<std::string, std::string>> arg_text_object(const Invocation& inv,
                                                        std::string_view key);
// Array of {reminderEntryId: text, dueDate: text}; null and absent are an empty list. Extra
// members of each object are ignored.
Arg<std::vector<ArgOccurrence>> arg_occurrences_or_null(const Invocation& inv,
                                                        std::string_view key);

}  // namespace talvor::fw
