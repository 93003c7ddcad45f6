// The SQLite wrappers and the shared transaction steps.
#include "store/sqlite.hpp"

#include <cstring>
#include <utility>

namespace talvor::store::sql {

namespace {

// Turns SQLite result codes into Result values and ties connections, statements and transactions
// to objects whose destructors close, finalize or roll back. A statement is prepared, bound,
// stepped and then read, and both bound text and column text are views whose memory must outlive
// their use. The single-value reads share one prepare-and-bind step and copy the value out before
// their statement ends. A Transaction keeps a pointer to its Connection, so the connection must
// neither move nor end before it.
std::unexpected<Error> failed(int code) {
    return std::unexpected(Error{code});
}

}  // namespace

Result<Connection> Connection::open(const std::filesystem::path& file, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    // SQLite hands out a handle even when opening fails; it must be closed either way.
    Connection connection(db);
    // Returning here destroys the local connection, which closes the handle of the failed open.
    if (rc != SQLITE_OK)
        return failed(rc);
    if (db == nullptr)
        return failed(SQLITE_NOMEM);
    return connection;
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

// The handle held so far is closed first. Without the self check, moving an object onto itself
// would close its handle and then keep the closed pointer.
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (db_ != nullptr)
            sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

// sqlite3_close_v2 puts off the real close while statements are unfinalized, so a Statement that
// outlives its Connection can still be finalized.
Connection::~Connection() {
    if (db_ != nullptr)
        sqlite3_close_v2(db_);
}

Result<Statement> Statement::prepare(const Connection& connection, std::string_view sql) {
    if (!connection.is_open())
        return failed(SQLITE_MISUSE);
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so the view needs no terminating zero. No tail pointer is asked for:
    // only the first statement of the text is compiled and the rest is ignored.
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()),
                                      &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return failed(rc);
    }
    // An empty text or one holding only a comment prepares to no statement at all.
    if (stmt == nullptr)
        return failed(SQLITE_MISUSE);
    return Statement(stmt);
}

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement::~Statement() {
    if (stmt_ != nullptr)
        sqlite3_finalize(stmt_);
}

// Parameters count from 1. A view whose data pointer is null binds SQL NULL, not an empty text.
Result<void> Statement::bind_text(int index, std::string_view text) {
    const int rc =
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        return failed(rc);
    return {};
}

Result<void> Statement::bind_int64(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        return failed(rc);
    return {};
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return failed(rc);
}

std::string_view Statement::column_text(int column) const {
    // The text is fetched before its size, so that the byte count is that of the UTF-8 form. The
    // view holds only until the next step or the end of the statement.
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr)
        return {};
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return {reinterpret_cast<const char*>(text), size};
}

// Stops at the first statement that fails. Earlier ones keep their effect, so a batch that got
// past its BEGIN leaves the transaction open for the caller to roll back.
Result<void> execute_batch(const Connection& connection, const char* sql) {
    if (!connection.is_open())
        return failed(SQLITE_MISUSE);
    const int rc = sqlite3_exec(connection.handle(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return failed(rc);
    return {};
}

// One step is enough: an INSERT or DELETE that returns no rows runs to completion in it.
Result<void> execute_once(Statement& statement) {
    auto stepped = statement.step();
    if (!stepped)
        return std::unexpected(stepped.error());
    // A statement that produces rows is not one of ours: report it rather than ignore it.
    if (*stepped)
        return failed(SQLITE_MISUSE);
    return {};
}

namespace {

// The parameter is bound as a view of the caller's text, which must last until the returned
// statement has been stepped.
Result<Statement> prepare_single(const Connection& connection, std::string_view sql,
                                 std::optional<std::string_view> parameter) {
    auto statement = Statement::prepare(connection, sql);
    if (!statement)
        return statement;
    if (parameter) {
        if (auto bound = statement->bind_text(1, *parameter); !bound) {
            return std::unexpected(bound.error());
        }
    }
    return statement;
}

}  // namespace

Result<std::optional<std::string>> read_text(const Connection& connection, std::string_view sql,
                                             std::optional<std::string_view> parameter,
                                             std::size_t spare) {
    auto statement = prepare_single(connection, sql, parameter);
    if (!statement)
        return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row)
        return std::unexpected(row.error());
    if (!*row)
        return std::optional<std::string>{};
    const std::string_view column = statement->column_text(0);
    std::string text;
    // Allocates text and spare bytes together without zeroing the whole buffer first. A 1000-byte
    // body with 64 spare bytes is written as 1064 bytes and then cut to 1000, while the capacity
    // stays at 1064 or more, which is what is_valid_json tests.
    text.resize_and_overwrite(column.size() + spare, [&](char* out, std::size_t size) {
        std::memcpy(out, column.data(), column.size());
        std::memset(out + column.size(), 0, spare);
        return size;
    });
    text.resize(column.size());  // keeps the allocation, and with it the spare bytes
    return std::optional<std::string>{std::move(text)};
}

Result<std::optional<std::int64_t>> read_int64(const Connection& connection, std::string_view sql,
                                               std::optional<std::string_view> parameter) {
    auto statement = prepare_single(connection, sql, parameter);
    if (!statement)
        return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row)
        return std::unexpected(row.error());
    if (!*row)
        return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{statement->column_int64(0)};
}

Result<void> begin(const Connection& connection) {
    return execute_batch(connection, "BEGIN IMMEDIATE");
}

void rollback(const Connection& connection) {
    // SQLite ends a transaction by itself after some errors, such as a full disk, and a ROLLBACK
    // would then fail for want of one.
    if (!connection.autocommit())
        (void)execute_batch(connection, "ROLLBACK");
}

Result<void> commit(const Connection& connection) {
    // A COMMIT refused as busy leaves the transaction open. Its result is kept, so the rollback
    // below does not hide the reason.
    auto committed = execute_batch(connection, "COMMIT");
    if (!connection.autocommit())
        (void)execute_batch(connection, "ROLLBACK");
    return committed;
}

Result<Transaction> Transaction::begin(const Connection& connection) {
    // When begin fails no Transaction exists, so nothing is rolled back later.
    if (auto begun = sql::begin(connection); !begun)
        return std::unexpected(begun.error());
    return Transaction(connection);
}

// The source is emptied so that its destructor does not roll back the transaction that has just
// moved on.
Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
    if (connection_ != nullptr)
        rollback(*connection_);
}

Result<void> Transaction::commit() {
    // Cleared before the commit, so the destructor does nothing afterwards whether it succeeds or
    // fails. A second call finds null and answers SQLITE_MISUSE.
    const Connection* connection = std::exchange(connection_, nullptr);
    if (connection == nullptr)
        return failed(SQLITE_MISUSE);
    return sql::commit(*connection);
}

}  // namespace talvor::store::sql
