// The one-time restore of the update state, the status command and the automatic setting.
#include <sqlite3.h>

#include <fstream>
#include <system_error>

#include "updates/operations.hpp"
#include "updates/staged_package.hpp"

namespace talvor::updates {

namespace {

// Brings the saved update state back into memory, then serves status requests and changes to the
// automatic setting. Both public commands call restore_update_state first, so neither works on a
// status that was never filled in. The restore takes the setting from the database and the package
// from the staged files, then hands both to one change_update_status call. A database failure ends
// it with an error, while a missing or rejected package only means that nothing is ready to
// install.
constexpr const char* storage_failed = "UPDATE_STORAGE_FAILED";

// Finalizes the statement on every return path; SQLite accepts a null statement here, as after a
// failed prepare. Declare it after the database handle, so that it is destroyed while the handle
// still exists.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

std::expected<bool, std::string> read_automatic_setting(const UpdateApp& app) {
    if (!app.lock_database)
        return std::unexpected(storage_failed);
    auto db = app.lock_database();
    if (!db || !db->connection)
        return std::unexpected(storage_failed);
    Statement s;
    if (sqlite3_prepare_v2(db->connection,
                           "SELECT body FROM control WHERE key='desktop-update-automatic-v1'", -1,
                           &s.stmt, nullptr) != SQLITE_OK) {
        return std::unexpected(storage_failed);
    }
    const int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE)
        return true;
    if (rc != SQLITE_ROW)
        return std::unexpected(storage_failed);
    if (sqlite3_column_type(s.stmt, 0) == SQLITE_NULL)
        return true;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
    if (!text)
        return true;
    // With exceptions off, broken text gives a discarded value, which is not a boolean. So "false"
    // turns the setting off, while "0" or damaged text falls back to true like a missing row.
    const auto value = fw::Json::parse(std::string_view(text), nullptr, false);
    return value.is_boolean() ? value.get<bool>() : true;
}

// The error code is ignored: a file that is already gone or cannot be removed must not stop the
// restore.
void remove_staged_files(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::remove(dir / "pending.json", ec);
    std::filesystem::remove(dir / "package.bin", ec);
}

// Every problem ends without a package; only a staged pair that no longer forms a valid
// package is removed.
std::optional<ReadyPackage> load_staged_package(const UpdateApp& app) {
    auto dir = updates_dir(app);
    if (!dir)
        return std::nullopt;
    // Built before the staged files are opened, so a program without a usable updater leaves them
    // on disk instead of rejecting them.
    auto updater = build_updater(app);
    if (!updater)
        return std::nullopt;

    const auto pending = *dir / "pending.json";
    const auto limit = app.tuning.max_pending_json_bytes;
    std::error_code ec;
    const auto size = std::filesystem::file_size(pending, ec);
    if (!ec && size > limit)
        return std::nullopt;
    std::string text;
    {
        std::ifstream in(pending, std::ios::binary);
        if (!in)
            return std::nullopt;
        // Read no more than the limit allows even if the file grew since its size was taken.
        text.resize(static_cast<std::size_t>(limit) + 1);
        // The buffer is one byte longer than the limit: with a limit of 100, reading 101 bytes
        // proves the file too long. A shorter file sets the fail and end flags but not bad(), so
        // gcount() gives the real length.
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad())
            return std::nullopt;
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (text.size() > limit)
            return std::nullopt;
    }

    auto reject = [&]() -> std::optional<ReadyPackage> {
        remove_staged_files(*dir);
        return std::nullopt;
    };
    const auto document = fw::Json::parse(text, nullptr, false);
    if (document.is_discarded())
        return reject();
    // The result has two layers, an error or an optional that may be empty. Both must be tested
    // before the double dereference below.
    auto record = updater->release_from_json(document);
    if (!record || !*record)
        return reject();
    if (!is_trusted_release_url(**record))
        return reject();
    // The document checks come first because they are cheap; the package may be large. Its bytes
    // serve only the signature check, and just the record is returned.
    auto bytes = read_package(*dir, app.tuning.max_package_bytes);
    if (!bytes)
        return reject();
    if (!verify_package_signature(**record, *bytes))
        return reject();
    return std::move(**record);
}

}  // namespace

// The lock is held until return, so a second caller waits and then finds the restored flag set
// instead of loading everything again.
std::expected<void, std::string> restore_update_state(const UpdateApp& app) {
    auto held = app.state->restore_lock.lock();
    if (!held)
        return std::unexpected("UPDATE_UNAVAILABLE");
    if (app.state->restored.load())
        return {};

    auto automatic = read_automatic_setting(app);
    if (!automatic)
        return std::unexpected(automatic.error());

    auto package = load_staged_package(app);
    auto changed = change_update_status(app, [&](UpdateMembers& m) {
        m.status.running_version = app.version;
        m.status.automatic = *automatic;
        if (package)
            apply_ready_package(m, std::move(*package));
    });
    if (!changed)
        return std::unexpected(changed.error());
    // Set only after the status change succeeded. Any earlier error leaves it false, and the next
    // command repeats the whole restore.
    app.state->restored.store(true);
    return {};
}

StatusResult current_update_status(const UpdateApp& app) {
    if (auto restored = restore_update_state(app); !restored) {
        return std::unexpected(restored.error());
    }
    // An empty change still counts as one: after a restore and one setting change, this call
    // brings the sequence to 3.
    return change_update_status(app, [](UpdateMembers&) {});
}

StatusResult set_update_automatic(const UpdateApp& app, bool enabled) {
    if (auto restored = restore_update_state(app); !restored) {
        return std::unexpected(restored.error());
    }
    {
        // The inner block releases the statement and the database handle before the status change
        // below. Storing first means a failed write leaves the status in memory as it was.
        if (!app.lock_database)
            return std::unexpected(storage_failed);
        auto db = app.lock_database();
        if (!db || !db->connection)
            return std::unexpected(storage_failed);
        Statement s;
        if (sqlite3_prepare_v2(db->connection,
                               "INSERT INTO control(key,body) "
                               "VALUES('desktop-update-automatic-v1',?) "
                               "ON CONFLICT(key) DO UPDATE SET body=excluded.body",
                               -1, &s.stmt, nullptr) != SQLITE_OK ||
            sqlite3_bind_parameter_count(s.stmt) != 1) {
            return std::unexpected(storage_failed);
        }
        const char* body = enabled ? "true" : "false";
        // SQLITE_STATIC makes SQLite use the text without copying it, which holds because both
        // values are string literals that outlive the statement.
        if (sqlite3_bind_text(s.stmt, 1, body, -1, SQLITE_STATIC) != SQLITE_OK ||
            sqlite3_step(s.stmt) != SQLITE_DONE) {
            return std::unexpected(storage_failed);
        }
    }
    return change_update_status(app, [enabled](UpdateMembers& m) { m.status.automatic = enabled; });
}

}  // namespace talvor::updates
