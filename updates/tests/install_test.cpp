// The install: re-verification of the staged package, the database backup with its integrity
// check, the pre-install hook, and the verified package started as the installer.
#include <regex>
#include <thread>

#include "update_fixture.hpp"

namespace talvor::updates::testing {
namespace {

// Runs the install command on a package staged by stage() and follows it through its steps: verify
// the package again, copy the database, save the window layout, start the installer, then clean up
// and ask for the exit. The order shows in what a failure leaves behind: the returned status, the
// files in the backups folder, hook_log() and exit_status(). A step that fails stops the later
// ones.
class InstallTest : public UpdateTest {
  protected:
    fw::Json install() {
        auto r = desktop_update_install(app());
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? fw::Json(*r) : fw::Json();
    }
    std::vector<fs::path> backups() {
        std::vector<fs::path> out;
        // A folder that does not exist yet means no backups; directory_iterator would throw on it.
        if (!fs::exists(backups_folder()))
            return out;
        for (const auto& e : fs::directory_iterator(backups_folder()))
            out.push_back(e.path());
        return out;
    }
    std::string installer_script(const fs::path& out) {
        // The script writes to a .tmp file and renames it, so a test that waits for the file finds
        // it complete.
        return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + ".tmp'\nmv '" +
               out.string() + ".tmp' '" + out.string() + "'\n";
    }
    std::vector<std::string> phases() {
        std::vector<std::string> out;
        for (const auto& e : events())
            out.push_back(e["phase"]);
        return out;
    }
};

TEST_F(InstallTest, NothingStagedIsNotReady) {
    auto s = install();
    EXPECT_EQ(s["phase"], "error");
    EXPECT_EQ(s["error"], "UPDATE_NOT_READY");
    EXPECT_TRUE(backups().empty());
    EXPECT_TRUE(hook_log().empty());
}

TEST_F(InstallTest, AlteredPackageIsDroppedWithoutBackup) {
    stage("1.5.0", "verified installer");
    // Changed after staging, so the signature no longer fits when the install verifies again.
    write_file(updates_folder() / "package.bin", "altered installer");
    auto s = install();
    EXPECT_EQ(s["phase"], "error");
    EXPECT_EQ(s["error"], "UPDATE_CACHE_INVALID");
    // The package is dropped from the state, but its files stay on disk.
    EXPECT_FALSE(state_->status_lock.lock().value()->ready_package);
    EXPECT_TRUE(fs::exists(updates_folder() / "package.bin"));
    EXPECT_TRUE(fs::exists(updates_folder() / "pending.json"));
    EXPECT_TRUE(backups().empty());
    EXPECT_FALSE(state_->busy.load());
}

TEST_F(InstallTest, FailedBackupKeepsThePackageAndStartsNothing) {
    stage("1.5.0", "verified installer");
    write_file(backups_folder(), "a file where the folder should be");
    auto s = install();
    EXPECT_EQ(s["phase"], "ready");
    EXPECT_EQ(s["error"], "UPDATE_BACKUP_FAILED");
    // The backup comes before the hook, so its failure leaves the hook log empty.
    EXPECT_TRUE(hook_log().empty());
    EXPECT_FALSE(exit_status());

    fs::remove(backups_folder());
    // The file in the way is gone, so from here the failure has to come from the database.
    db_->poison();
    EXPECT_EQ(install()["error"], "UPDATE_BACKUP_FAILED");
    EXPECT_TRUE(backups().empty());
}

TEST_F(InstallTest, BacksUpVerifiesAndHandsOverToTheInstaller) {
    {
        auto held = db_->lock();
        ASSERT_TRUE(held);
        // 48 rows of 64 KiB make about 3 MiB, so the copy covers many database pages.
        const std::string big(64 * 1024, 'd');
        for (int i = 0; i < 48; ++i) {
            ASSERT_TRUE(store::upsert_control(**held, "note-draft:" + std::to_string(i),
                                              fw::Json(big).dump()));
        }
    }
    // 1 << 20 is 1 MiB, ample for the installer script.
    tuning_.max_package_bytes = 1 << 20;
    const auto args_file = root_ / "installer-args.txt";
    stage("1.5.0", installer_script(args_file));
    // The temporary folder plays no part: it may be mounted without the right to run programs.
    ::setenv("TMPDIR", (root_ / "missing" / "tmp").c_str(), 1);
    write_file(installer_dir_ / "talvor-installer-1.4.0", "an earlier update's installer");

    ASSERT_TRUE(desktop_update_status(app()));  // the interface has asked for the status by now
    auto s = install();
    EXPECT_EQ(s["phase"], "installing");
    EXPECT_EQ(s["error"], nullptr);
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(hook_log(), (std::vector<std::string>{"save_window_layout", "stop_toast_activator",
                                                    "cleanup_before_exit"}));

    const auto files = backups();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(R"(pre-update-1\.5\.0-\d{13}\.sqlite3)")))
        << files[0];
    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(files[0].c_str(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Yields an empty string when the statement fails or has no row, which then fails the
    // comparison.
    auto single = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(copy, sql, -1, &st, nullptr);
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        return out;
    };
    EXPECT_EQ(single("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(single("SELECT count(*) FROM control WHERE key LIKE 'note-draft:%'"), "48");
    EXPECT_EQ(single("PRAGMA user_version"), "1");
    sqlite3_close(copy);

    // The installer is the verified package, started on its own with its two arguments.
    for (int i = 0; i < 500 && !fs::exists(args_file); ++i) {
        // The installer runs as a process of its own, so the test polls for its file, up to 500
        // times 10 ms, or 5 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_file(args_file), "--passive\n/opt/talvor/talvor\n");
    const auto installer = installer_dir_ / "talvor-installer-1.5.0";
    EXPECT_EQ(read_file(installer), installer_script(args_file));
    // Read, write and execute for the owner and nothing for others, on the program and on its
    // folder.
    EXPECT_EQ(fs::status(installer).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(installer_dir_).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(installer_dir_ / "talvor-installer-1.4.0"));
    EXPECT_EQ(fw::Json::parse(read_file(updates_folder() / "status.json"))["phase"], "installing");
    EXPECT_FALSE(state_->busy.load());
}

TEST_F(InstallTest, InstallerThatCannotStartLeavesThePackageStaged) {
    stage("1.5.0", "not a program the system can start");
    auto s = install();
    EXPECT_EQ(s["phase"], "ready");
    EXPECT_EQ(s["error"], "UPDATE_INSTALL_FAILED");
    const auto seen = phases();
    ASSERT_GE(seen.size(), 2u);
    // The phase is announced before the start is tried and taken back when it fails.
    EXPECT_EQ(seen[seen.size() - 2], "installing");
    EXPECT_EQ(seen.back(), "ready");
    EXPECT_EQ(hook_log(), std::vector<std::string>{"save_window_layout"})
        << "the exit clean-up waits for a started installer";
    EXPECT_FALSE(exit_status());
    EXPECT_EQ(backups().size(), 1u);

    // A retry backs up again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The pause gives the second backup a different time stamp in its name; with an equal name the
    // count could not reach 2.
    EXPECT_EQ(install()["error"], "UPDATE_INSTALL_FAILED");
    EXPECT_EQ(backups().size(), 2u);
}

}  // namespace
}  // namespace talvor::updates::testing
