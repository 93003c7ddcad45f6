// Owning wrappers over the SQLite C API (connection, prepared statement) and the transaction
// steps that the local store, note drafts and the notification inbox share.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace talvor::store::sql {

// A SQLite result code. It stays inside the desktop side: callers map it to their own code.
struct Error {
    int code = SQLITE_ERROR;
};

template <class T>
using Result = std::expected<T, Error>;

class Connection {
  public:
    static Result<Connection> open(const std::filesystem::path& file, int flags);

    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* handle() const { return db_; }
    bool is_open() const { return db_ != nullptr; }
    bool autocommit() const { return db_ == nullptr || sqlite3_get_autocommit(db_) != 0; }

  private:
    explicit Connection(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

class Statement {
  public:
    static Result<Statement> prepare(const Connection& connection, std::string_view sql);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    int parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

    // The text is not copied: it must stay alive until the statement has been stepped.
    Result<void> bind_text(int index, std::string_view text);
    Result<void> bind_int64(int index, std::int64_t value);

    // true: a row is ready; false: the statement has run to completion.
    Result<bool> step();

    // Column values of the current row; NULL reads as empty text or 0.
    std::string_view column_text(int column) const;
    std::int64_t column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs every statement of a batch, discarding any rows.
Result<void> execute_batch(const Connection& connection, const char* sql);

// Runs a statement that must finish without producing rows.
Result<void> execute_once(Statement& statement);

// Single-value reads: bind the one text parameter (if any), step once, take column 0 of the
// first row. No row is its own outcome (nullopt); every other failure is an error.
// `spare`: zeroed bytes kept allocated after the text, for a parser that reads past the end.
Result<std::optional<std::string>> read_text(const Connection& connection, std::string_view sql,
                                             std::optional<std::string_view> parameter,
                                             std::size_t spare = 0);
Result<std::optional<std::int64_t>> read_int64(const Connection& connection, std::string_view sql,
                                               std::optional<std::string_view> parameter);

// Transaction steps. begin takes the file's write lock at once so that a read and the write
// that depends on it happen under one lock.
Result<void> begin(const Connection& connection);
// Rolls back when a transaction is open; its own failure is ignored.
void rollback(const Connection& connection);
// Commits; if the connection is still inside a transaction afterwards (the commit failed), it
// is rolled back so the connection is never left holding the lock. Reports the commit's result.
Result<void> commit(const Connection& connection);

// A transaction opened with begin that rolls back on every exit that did not commit.
class Transaction {
  public:
    static Result<Transaction> begin(const Connection& connection);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Result<void> commit();

  private:
    explicit Transaction(const Connection& connection) : connection_(&connection) {}
    const Connection* connection_;
};

}  // namespace talvor::store::sql
