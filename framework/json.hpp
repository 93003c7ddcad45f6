// The JSON type every command, event and setting of the desktop side is written in, and the
// result a command body answers with: a JSON value, or a bare error text such as "STORAGE_BUSY".
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace talvor::fw {

using Json = nlohmann::json;
// For answers and events whose members go out in a set order (Json writes them sorted by name).
using OrderedJson = nlohmann::ordered_json;

// The answer of a command: the value serialised as JSON on success, the bare error text on
// failure (the page's promise rejects with that string).
using CommandResult = std::expected<Json, std::string>;
// The same, with the members of objects written in the order they were added.
using OrderedCommandResult = std::expected<OrderedJson, std::string>;

}  // namespace talvor::fw
