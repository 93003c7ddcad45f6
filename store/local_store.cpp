// Opening the local store and the bodies of local_read, local_generation, local_write,
// local_erase, control_get and control_set.
#include "store/local_store.hpp"

#include <array>
#include <limits>
#include <string>
#include <system_error>

namespace talvor::store {

namespace {

constexpr int open_flags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// WAL mode is recorded in the file, but synchronous and busy_timeout belong to the connection, so
// the batch runs at each open. FULL syncs the log at every commit, and the timeout waits up to
// 5000 ms for another connection's lock before giving up.
constexpr const char* pragmas =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000;";

// The version is set in the same transaction as the tables, so a file at version 1 has both of
// them. A failure halfway leaves version 0, and the next open tries again.
constexpr const char* create_schema =
    "BEGIN IMMEDIATE; "
    "CREATE TABLE documents(account_id TEXT PRIMARY KEY,generation INTEGER NOT NULL,"
    "body TEXT NOT NULL CHECK(json_valid(body))); "
    "CREATE TABLE control(key TEXT PRIMARY KEY,body TEXT NOT NULL CHECK(json_valid(body))); "
    "PRAGMA user_version=1; "
    "COMMIT;";

// The highest "version" write_document accepts inside a document: 11 passes, 12 fails validation.
// It is separate from the file's user_version, which numbers the table schema.
constexpr std::int64_t current_document_version = 11;

std::unexpected<std::string> fail(std::string_view code) {
    return std::unexpected(std::string(code));
}

}  // namespace

std::string storage_error(sql::Error) {
    return std::string(storage_unavailable);
}

std::expected<sql::Connection, std::string> open_local_store(const std::filesystem::path& folder) {
    std::error_code ec;
    // With an error code passed in, a failure is reported through it instead of thrown as a
    // filesystem error, and a folder that already exists is not an error.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return std::unexpected("unable to create the data folder " + folder.string() + ": " +
                               ec.message());
    }

    auto connection = sql::Connection::open(folder / database_file_name, open_flags);
    if (!connection)
        return fail(storage_unavailable);

    // The version is read before the journal mode is set: switching a newer program's file to
    // WAL would rewrite its header, and a file of a newer schema must stay exactly as it was.
    if (!sql::execute_batch(*connection, "PRAGMA busy_timeout=5000;")) {
        return fail(storage_unavailable);
    }
    // A newly created file reads as version 0, which is what leads to create_schema below.
    auto version = sql::read_int64(*connection, "PRAGMA user_version", std::nullopt);
    if (!version || !*version)
        return fail(storage_unavailable);
    if (**version > 1)
        return fail(schema_unsupported);

    // This has to run before any transaction is opened, since SQLite cannot switch to WAL inside
    // one.
    if (!sql::execute_batch(*connection, pragmas))
        return fail(storage_unavailable);
    if (**version == 0) {
        if (!sql::execute_batch(*connection, create_schema)) {
            // The batch stops at its first failing statement, so a failed CREATE TABLE leaves the
            // BEGIN open. When BEGIN itself failed there is nothing open and this does nothing.
            sql::rollback(*connection);
            return fail(storage_unavailable);
        }
    }
    // A Connection cannot be copied. The move empties the local one, so its destructor does not
    // close the handle being returned.
    return std::move(*connection);
}

// The outer result tells a failed read from a finished one, the inner optional an account without
// a document from one with a generation. write_document calls this inside its transaction,
// local_generation without one.
sql::Result<std::optional<std::int64_t>> current_generation(const sql::Connection& connection,
                                                            std::string_view account) {
    return sql::read_int64(connection, "SELECT generation FROM documents WHERE account_id=?",
                           account);
}

sql::Result<void> upsert_control(const sql::Connection& connection, std::string_view key,
                                 std::string_view body) {
    auto statement = sql::Statement::prepare(
        connection,
        "INSERT INTO control(key,body) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET "
        "body=excluded.body");
    if (!statement)
        return std::unexpected(statement.error());
    // Keeps the SQL and the two binds below in step: a parameter left unbound would be written as
    // NULL.
    if (statement->parameter_count() != 2)
        return std::unexpected(sql::Error{SQLITE_RANGE});
    if (auto bound = statement->bind_text(1, key); !bound)
        return bound;
    if (auto bound = statement->bind_text(2, body); !bound)
        return bound;
    return sql::execute_once(*statement);
}

StoreAnswer local_read(Database& db, std::string_view account) {
    auto held = db.lock();
    if (!held)
        return fail(storage_unavailable);
    // The spare bytes let is_valid_json parse the body where it lies; without them it would first
    // copy the whole document.
    auto body = sql::read_text(**held, "SELECT body FROM documents WHERE account_id=?", account,
                               json_check_room);
    if (!body)
        return std::unexpected(storage_error(body.error()));
    if (!*body)
        return JsonText::null();
    if (!is_valid_json(**body))
        return fail(storage_unavailable);
    return JsonText{std::move(**body)};
}

StoreAnswer local_generation(Database& db, std::string_view account) {
    auto held = db.lock();
    if (!held)
        return fail(storage_unavailable);
    auto generation = current_generation(**held, account);
    if (!generation)
        return std::unexpected(storage_error(generation.error()));
    if (!*generation)
        return JsonText::null();
    return JsonText{std::to_string(**generation)};
}

namespace {

// A member that must be a JSON integer: 1.0, 1e1 and "1" never are.
std::optional<std::int64_t> integer_member(const fw::JsonView& document, std::string_view name) {
    const auto text = document.member(name);
    return text ? fw::json_integer(*text) : std::nullopt;
}

// The checks and the compare-and-set of local_write, under the caller's lock. `document` is
// empty when the text was not JSON at all.
StoreAnswer write_document(const sql::Connection& connection, std::string_view account,
                           std::uint64_t expected, const std::optional<fw::JsonView>& document) {
    // All checks on the document come before the transaction, so a request that fails them does
    // not take the file's write lock.
    if (!document || !document->is_object())
        return fail(validation_failed);
    const auto user = document->member("userId");
    // Members arrive as raw JSON text, so the quote is checked first: a userId of 12 is refused
    // even for account "12".
    if (!user || !user->starts_with('"') || fw::decode_json_string(*user) != account)
        return fail(validation_failed);
    const auto version = integer_member(*document, "version");
    if (!version || *version < 1 || *version > current_document_version)
        return fail(validation_failed);
    // expected + 1 must itself be a generation, so expected can be at most i64's maximum - 1.
    const auto generation = integer_member(*document, "generation");
    // The document must already carry the generation it will be stored under: with expected 4 it
    // must say 5, and a first write has expected 0 and generation 1. The lower bound is tested
    // before the cast, so a negative number cannot turn into a large unsigned one.
    if (!generation || *generation < 1 ||
        expected >= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        static_cast<std::uint64_t>(*generation) != expected + 1) {
        return fail(validation_failed);
    }
    // Taking the write lock before reading the generation stops another connection from changing
    // it between the comparison and the write. Each return before the commit rolls back through
    // the destructor, and the statement declared later is finalized before that happens.
    auto transaction = sql::Transaction::begin(connection);
    if (!transaction)
        return std::unexpected(storage_error(transaction.error()));

    auto stored = current_generation(connection, account);
    if (!stored)
        return std::unexpected(storage_error(stored.error()));
    // An account without a document counts as generation 0, so only a write with expected 0 can
    // create one.
    const std::int64_t stored_generation = stored->value_or(0);
    // The caller worked from another state than the stored one: expected 4 against a stored 5, or
    // against an account erased since, answers STORAGE_BUSY and changes nothing.
    if (stored_generation < 0 || static_cast<std::uint64_t>(stored_generation) != expected) {
        return fail(storage_busy);
    }

    auto statement = sql::Statement::prepare(
        connection,
        "INSERT INTO documents(account_id,generation,body) VALUES(?,?,?) ON CONFLICT(account_id) "
        "DO UPDATE SET generation=excluded.generation,body=excluded.body");
    if (!statement)
        return std::unexpected(storage_error(statement.error()));
    // The compact form the bridge's scan wrote: for the compact text the interface sends, the
    // text itself.
    if (!statement->bind_text(1, account) || !statement->bind_int64(2, *generation) ||
        !statement->bind_text(3, document->compact())) {
        return fail(storage_unavailable);
    }
    if (auto written = sql::execute_once(*statement); !written) {
        return std::unexpected(storage_error(written.error()));
    }
    // Success is answered only after the commit. When it fails, sql::commit has already rolled
    // back.
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(storage_error(committed.error()));
    }
    return JsonText::null();
}

// Both forms of local_write: `document` is empty when the text was not JSON at all. The lock is
// taken only for the checks and the write, never for scanning a text.
StoreAnswer locked_write(Database& db, std::string_view account, std::uint64_t expected,
                         const std::optional<fw::JsonView>& document) {
    auto held = db.lock();
    if (!held)
        return fail(storage_unavailable);
    return write_document(**held, account, expected, document);
}

}  // namespace

StoreAnswer local_write(Database& db, std::string_view account, std::uint64_t expected,
                        const fw::JsonView& document) {
    return locked_write(db, account, expected, document);
}

StoreAnswer local_write(Database& db, std::string_view account, std::uint64_t expected,
                        std::string_view document) {
    const auto scanned = fw::ScannedJson::scan(document);
    // Text that does not scan travels on as an empty optional and is refused under the lock, so an
    // unavailable database is reported ahead of invalid text.
    return locked_write(db, account, expected,
                        scanned ? std::optional(scanned->view()) : std::nullopt);
}

// Deletes the document and the account's control records in one transaction, so either all of them
// go or none. Deletes that match no row still succeed, so erasing an unknown account answers null
// too.
StoreAnswer local_erase(Database& db, std::string_view account) {
    auto held = db.lock();
    if (!held)
        return fail(storage_unavailable);
    const sql::Connection& connection = **held;

    auto transaction = sql::Transaction::begin(connection);
    if (!transaction)
        return std::unexpected(storage_error(transaction.error()));

    const std::string id(account);
    // Each call finalizes its statement before returning, so none is still open at the commit. The
    // parameter is bound without a copy, which is why the id and the arrays below outlive the
    // calls.
    auto run = [&](std::string_view statement_text, std::string_view parameter) {
        auto statement = sql::Statement::prepare(connection, statement_text);
        if (!statement)
            return false;
        if (!statement->bind_text(1, parameter))
            return false;
        return sql::execute_once(*statement).has_value();
    };

    if (!run("DELETE FROM documents WHERE account_id=?", id))
        return fail(storage_unavailable);
    // Prefixes are compared with substr, never with LIKE: an account id may hold "%" or "_".
    const std::array prefixes{"note-draft:" + id + ":", "timezone:" + id + ":"};
    for (const auto& prefix : prefixes) {
        // ?1 appears twice but is bound once. The closing colon keeps other accounts out: for "a1"
        // the prefix "timezone:a1:" matches "timezone:a1:x" but not "timezone:a12".
        if (!run("DELETE FROM control WHERE substr(key,1,length(?1))=?1", prefix)) {
            return fail(storage_unavailable);
        }
    }
    // These keys are matched whole. "timezone:" appears here as well because the prefix above,
    // ending in a colon, does not match the bare "timezone:a1". A new kind of record kept per
    // account must be added to one of the two lists, or it survives the erase.
    const std::array keys{"ui-preferences:" + id,     "timezone:" + id,
                          "timezone-pending:" + id,   "notification-inbox:" + id,
                          "notification-shown:" + id, "sync-refused:" + id,
                          "assistant-forms-v1:" + id};
    for (const auto& key : keys) {
        if (!run("DELETE FROM control WHERE key=?", key))
            return fail(storage_unavailable);
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(storage_error(committed.error()));
    }
    return JsonText::null();
}

StoreAnswer control_get(Database& db, std::string_view key) {
    auto held = db.lock();
    if (!held)
        return fail(storage_unavailable);
    // Read without spare bytes, so is_valid_json checks a padded copy unless the string happens to
    // have enough capacity.
    auto body = sql::read_text(**held, "SELECT body FROM control WHERE key=?", key);
    if (!body)
        return std::unexpected(storage_error(body.error()));
    if (!*body)
        return JsonText::null();
    if (!is_valid_json(**body))
        return fail(storage_unavailable);
    return JsonText{std::move(**body)};
}

namespace {

// Both forms of control_set: `value` is empty when the text was not JSON at all.
StoreAnswer locked_control_set(Database& db, std::string_view key,
                               const std::optional<fw::JsonView>& value) {
    auto held = db.lock();
    if (!held)
        return fail(storage_unavailable);
    if (!value)
        return fail(validation_failed);
    // A single statement commits by itself, so no transaction is opened. No revision is compared
    // either: the last write wins.
    if (auto written = upsert_control(**held, key, value->compact()); !written) {
        return std::unexpected(storage_error(written.error()));
    }
    return JsonText::null();
}

}  // namespace

StoreAnswer control_set(Database& db, std::string_view key, const fw::JsonView& value) {
    return locked_control_set(db, key, value);
}

StoreAnswer control_set(Database& db, std::string_view key, std::string_view value) {
    const auto scanned = fw::ScannedJson::scan(value);
    return locked_control_set(db, key, scanned ? std::optional(scanned->view()) : std::nullopt);
}

}  // namespace talvor::store
