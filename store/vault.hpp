// The credential vault: secrets of the interface (its session, a sign-in in progress) kept in the
// desktop's credential store under the service "com.talvor.desktop", one entry per key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/json.hpp"

namespace talvor::store {

inline constexpr std::string_view vault_service = "com.talvor.desktop";
inline constexpr std::string_view vault_unavailable = "VAULT_UNAVAILABLE";

// The stored text as a JSON string, or null when the key has no entry.
fw::CommandResult vault_get(const fw::App& app, const std::string& key);

// A text creates or replaces the entry; nullopt deletes it (a missing entry counts as deleted).
// Answers null.
fw::CommandResult vault_set(const fw::App& app, const std::string& key,
                            const std::optional<std::string>& value);

}  // namespace talvor::store
