// Installing the staged update: re-verification, the database backup, and the hand-over to
// the installer.
#include <sqlite3.h>

#include <system_error>

#include "updates/operations.hpp"
#include "updates/staged_package.hpp"

namespace talvor::updates {

namespace {

// Installs the staged package in a fixed order: read it back, verify its signature, back up the
// database, mark the state as installing, and start the installer. A failure at one step keeps the
// later ones from running, so no installer starts without a finished and checked backup.
// install_update drives the sequence under the busy guard, while backup_database and run_installer
// do the two long parts. Connection closes its SQLite handle on every path, including a failed
// open, which can still leave a handle to release.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

// Copies page by page through SQLite's backup interface, so the source connection stays open and
// the result is a consistent database.
bool copy_into(sqlite3* source, const std::filesystem::path& path) {
    Connection target;
    if (sqlite3_open_v2(path.c_str(), &target.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_busy_timeout(target.db, 5000);
    sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", source, "main");
    if (!backup)
        return false;
    int rc;
    // Copies 100 pages a step while more remain. Any code other than SQLITE_OK ends the loop, so
    // SQLITE_BUSY also fails the backup; only SQLITE_DONE means that the copy is complete.
    while ((rc = sqlite3_backup_step(backup, 100)) == SQLITE_OK) {
    }
    // Needed on failure too: it releases the backup object before the target connection is closed.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return false;
    // The copy inherits the store's WAL mode; as a rollback-journal file it stands alone, and
    // the read-only integrity check leaves no -wal and -shm files beside it.
    return sqlite3_exec(target.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

bool integrity_ok(const std::filesystem::path& path) {
    Connection check;
    if (sqlite3_open_v2(path.c_str(), &check.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_busy_timeout(check.db, 5000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(check.db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    bool ok = false;
    // A sound database gives one row with the text "ok"; a damaged one gives descriptions of its
    // problems instead. The first row therefore decides.
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        ok = text && std::string_view(text) == "ok";
    }
    // The text belongs to the statement, so it is compared before this call frees it.
    sqlite3_finalize(stmt);
    return ok;
}

}  // namespace

std::expected<std::filesystem::path, std::string> backup_database(
    const std::filesystem::path& backups_dir, const std::string& version, const UpdateApp& app) {
    constexpr const char* failed = "UPDATE_BACKUP_FAILED";
    std::error_code ec;
    std::filesystem::create_directories(backups_dir, ec);
    if (ec)
        return std::unexpected(failed);
    // The version and the millisecond time keep backups of repeated attempts apart, for example
    // "pre-update-1.4.0-1700000000000.sqlite3".
    const auto path =
        backups_dir / ("pre-update-" + version + "-" + std::to_string(now_ms(app)) + ".sqlite3");

    if (!app.lock_database)
        return std::unexpected(failed);
    // The result stays in scope until the function returns, so it spans both the copy and the
    // integrity check.
    auto db = app.lock_database();
    if (!db || !db->connection)
        return std::unexpected(failed);
    if (!copy_into(db->connection, path))
        return std::unexpected(failed);
    if (!integrity_ok(path))
        return std::unexpected(failed);
    return path;
}

std::expected<void, std::string> run_installer(const UpdateApp& app, const ReleaseRecord& release,
                                               Bytes bytes) {
    // Checks the very bytes that are handed to install_release, even though install_update has
    // verified them before the backup.
    if (auto verified = verify_package_signature(release, bytes); !verified) {
        return std::unexpected(verified.error());
    }
    InstallerLaunch launch;
    // The program's own folder: a temporary folder may be mounted without the right to run
    // programs from it.
    if (auto data = app.data_dir ? app.data_dir() : std::nullopt; data && !data->empty())
        launch.installer_dir = *data / "installer";
    // The application's own answer takes precedence; the running program's path is used when no
    // such function is set.
    launch.executable = app.executable_path ? app.executable_path() : running_executable();
    launch.before_start = app.exit_steps.before_installer_start;
    launch.after_start = app.exit_steps.before_update_exit;
    launch.exit_process = app.exit_process;
    return install_release(release, bytes, launch);
}

StatusResult install_update(const UpdateApp& app) {
    BusyGuard busy(*app.state);
    if (!busy.held())
        return current_update_status(app);

    std::optional<ReadyPackage> staged;
    {
        // Copies the staged record and releases the lock at the end of the scope, before the slow
        // file and database work.
        auto held = app.state->status_lock.lock();
        if (!held)
            return std::unexpected("UPDATE_UNAVAILABLE");
        staged = (*held)->ready_package;
    }
    if (!staged)
        return fail_update(app, "UPDATE_NOT_READY");

    auto dir = updates_dir(app);
    if (!dir)
        return std::unexpected(dir.error());
    // The same size limit as for the download applies when the package is read back.
    auto bytes = read_package(*dir, app.tuning.max_package_bytes);
    if (!bytes)
        return fail_update(app, "UPDATE_CACHE_INVALID");
    if (!verify_package_signature(*staged, *bytes))
        return fail_update(app, "UPDATE_CACHE_INVALID");

    const auto data = app.data_dir ? app.data_dir() : std::nullopt;
    if (!data || data->empty())
        return std::unexpected("UPDATE_BACKUP_FAILED");
    if (!backup_database(*data / "backups", staged->version, app)) {
        return fail_update(app, "UPDATE_BACKUP_FAILED");
    }

    // Marked only after the backup succeeded, and before the installer runs, since a successful
    // start may end the process.
    if (auto installing = mark_installing(app); !installing) {
        return std::unexpected(installing.error());
    }
    if (!run_installer(app, *staged, std::move(*bytes))) {
        return fail_update(app, "UPDATE_INSTALL_FAILED");
    }
    // Reached when the installer step succeeded and this process is still running.
    return current_update_status(app);
}

}  // namespace talvor::updates
