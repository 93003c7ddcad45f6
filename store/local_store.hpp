// The local store: the SQLite database of workspace documents and control records, the managed
// `Database` that owns its one connection, and the bodies of the five store commands.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/guarded.hpp"
#include "framework/invocation.hpp"
#include "framework/json_scan.hpp"
#include "store/json_text.hpp"
#include "store/sqlite.hpp"

namespace talvor::store {

inline constexpr std::string_view database_file_name = "talvor.sqlite3";

inline constexpr std::string_view storage_unavailable = "STORAGE_UNAVAILABLE";
inline constexpr std::string_view storage_busy = "STORAGE_BUSY";
inline constexpr std::string_view schema_unsupported = "SCHEMA_UNSUPPORTED";
inline constexpr std::string_view validation_failed = "VALIDATION_FAILED";

// The managed handle to the local store: one connection behind one mutex. Every user holds the
// lock for its whole statement or transaction; a lock left poisoned by a holder that unwound is
// never entered again and its users answer "STORAGE_UNAVAILABLE".
class Database : public fw::Guarded<sql::Connection> {
  public:
    using fw::Guarded<sql::Connection>::Guarded;
};

// Any SQLite failure as the interface sees it. The SQLite error itself is dropped.
std::string storage_error(sql::Error error);

// Opens or creates "talvor.sqlite3" in `folder` (created with its parents when missing), sets
// the pragmas and creates the schema on a new file. Fails with the folder's error text,
// "STORAGE_UNAVAILABLE", or "SCHEMA_UNSUPPORTED" for a file of a newer schema, which is then
// left exactly as it was.
std::expected<sql::Connection, std::string> open_local_store(const std::filesystem::path& folder);

// The stored generation of an account's document; nullopt when the account has none.
sql::Result<std::optional<std::int64_t>> current_generation(const sql::Connection& connection,
                                                            std::string_view account);

// Inserts or replaces one control record. Opens no transaction: the caller holds the lock.
sql::Result<void> upsert_control(const sql::Connection& connection, std::string_view key,
                                 std::string_view body);

// Command bodies. Each answers a JSON text (null when the command has no value) or a bare error
// code. `document` and `value` are JSON values as the bridge validated them; the overloads
// taking text validate it first (text that is not JSON answers "VALIDATION_FAILED").
using StoreAnswer = std::expected<JsonText, std::string>;

// Stored records are answered as the text they are kept in, never rebuilt as a tree.
inline void answer_with(const fw::Invocation& inv, StoreAnswer result) {
    if (!result) {
        inv.reject(std::move(result.error()));
        return;
    }
    inv.resolve_json_text(std::move(result->text));
}

StoreAnswer local_read(Database& db, std::string_view account);
// The stored document's generation, or null when the account has none: what a reader that kept
// an earlier read asks to learn whether the document moved on, without moving it across.
StoreAnswer local_generation(Database& db, std::string_view account);
StoreAnswer local_write(Database& db, std::string_view account, std::uint64_t expected,
                        const fw::JsonView& document);
StoreAnswer local_write(Database& db, std::string_view account, std::uint64_t expected,
                        std::string_view document);
StoreAnswer local_erase(Database& db, std::string_view account);
StoreAnswer control_get(Database& db, std::string_view key);
StoreAnswer control_set(Database& db, std::string_view key, const fw::JsonView& value);
StoreAnswer control_set(Database& db, std::string_view key, std::string_view value);

}  // namespace talvor::store
