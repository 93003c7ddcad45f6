// Note drafts: unsaved note and document text kept as "note-draft:{account}:{key}" control
// records, each change guarded by a revision so one editor cannot overwrite another's newer draft.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.hpp"
#include "store/local_store.hpp"

namespace talvor::store {

inline constexpr std::string_view draft_conflict = "DRAFT_CONFLICT";

// "note-draft:{account}:{key}"; fails with "VALIDATION_FAILED" unless the account is 1 to 100
// and the key 1 to 120 ASCII letters, digits or "-".
std::expected<std::string, std::string> draft_control_key(std::string_view account,
                                                          std::string_view key);

// How many UTF-16 code units the UTF-8 text takes, which is how the interface measures lengths.
std::size_t utf16_length(std::string_view utf8);

// The stored draft record as JSON text, or null when there is none or it is deleted.
StoreAnswer draft_get(Database& db, std::string_view account, std::string_view key);

// Writes (value present) or deletes (value nullopt) the draft when `expected` names the stored
// revision, or is 0 and there is no live draft to overwrite. Answers the new record as JSON text,
// "VALIDATION_FAILED", "DRAFT_CONFLICT" or "STORAGE_UNAVAILABLE".
StoreAnswer draft_change(Database& db, std::string_view account, std::string_view key,
                         std::uint64_t expected, const std::optional<fw::Json>& value,
                         std::optional<std::int64_t> base_revision, std::string_view updated_at);

}  // namespace talvor::store
