// The one-time restore: the automatic setting from the store, the running version, and a staged
// package taken back after a restart or dropped when it no longer forms a valid one.
#include <thread>

#include "update_fixture.hpp"

namespace talvor::updates::testing {
namespace {

using RestoreTest = UpdateTest;

// A failed request is recorded as a non-fatal failure and a null document comes back, so the empty
// result is not read. The call itself raises the sequence by one, which the counts below rely on.
fw::Json status(const UpdateApp& a) {
    auto r = desktop_update_status(a);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? fw::Json(*r) : fw::Json();
}

TEST_F(RestoreTest, AutomaticSettingReadsTrueUnlessStoredAsFalse) {
    // A row without a value deletes the stored setting. Just the JSON value false, with or without
    // blanks around it, turns the setting off; the string "false", 0 and null leave it on.
    const std::pair<std::optional<std::string>, bool> rows[] = {
        {std::nullopt, true}, {"false", false}, {"true", true}, {" false ", false},
        {"\"false\"", true},  {"0", true},      {"null", true}, {"{}", true},
    };
    for (const auto& [body, expected] : rows) {
        set_automatic_row(body);
        // The setting is read by the restore, so the state must be new after the row is written.
        // It also starts the count again: the restore makes 1 and the status request 2.
        restart();
        auto s = status(app());
        EXPECT_EQ(s["automatic"], expected) << body.value_or("(no row)");
        EXPECT_EQ(s["runningVersion"], "1.4.0");
        EXPECT_EQ(s["sequence"], 2) << "the restore and the command each count";
    }
}

TEST_F(RestoreTest, AutomaticSettingIsStoredAndSurvivesARestart) {
    auto s = desktop_update_automatic(app(), false);
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)["automatic"], false);
    // Kept for comparison after the second call. By then the sequence is 3: the restore, the first
    // setting and the repeated one, with one event for each.
    const auto file = read_file(updates_folder() / "status.json");

    // The same value again: stored again and announced, but the file stays as it was.
    s = desktop_update_automatic(app(), false);
    EXPECT_EQ((*s)["sequence"], 3);
    EXPECT_EQ(events().size(), 3u);
    EXPECT_EQ(read_file(updates_folder() / "status.json"), file);

    restart();
    EXPECT_EQ(status(app())["automatic"], false);
    // Going back to true shows that a stored false is overwritten, not just that a missing row
    // reads as true.
    ASSERT_TRUE(desktop_update_automatic(app(), true));
    restart();
    EXPECT_EQ(status(app())["automatic"], true);
}

TEST_F(RestoreTest, StagedPackageComesBackAfterARestart) {
    stage("1.5.0", "verified installer");
    // This drops the ready package held in memory, so the phase, version and notes checked below
    // must come from the two files.
    restart();
    auto s = status(app());
    EXPECT_EQ(s["phase"], "ready");
    EXPECT_EQ(s["version"], "1.5.0");
    EXPECT_EQ(s["notes"], "Fixes");
    EXPECT_EQ(s["error"], nullptr);
    // The first request gave 2 (restore, then status). A second restore would make this one 4
    // instead of 3.
    EXPECT_EQ(status(app())["sequence"], 3) << "the restore runs once";
    EXPECT_TRUE(fs::exists(updates_folder() / "package.bin"));
}

// Each row spoils one thing about a valid staged pair. The expected result is the same throughout:
// idle, no error shown, and both files gone.
TEST_F(RestoreTest, StagedPairThatNoLongerVerifiesIsRemoved) {
    struct Row {
        const char* name;
        std::function<void()> spoil;
    };
    const std::vector<Row> rows = {
        {"pending.json not JSON", [&] { write_file(updates_folder() / "pending.json", "{oops"); }},
        {"package altered", [&] { write_file(updates_folder() / "package.bin", "tampered"); }},
        {"package empty", [&] { write_file(updates_folder() / "package.bin", ""); }},
        {"already installed", [&] { running_version_ = "1.5.0"; }},
        {"untrusted address",
         [&] {
             // Only the host in the address changes. Package, signature and version still match,
             // so the address alone must get the pair dropped.
             auto doc = fw::Json::parse(read_file(updates_folder() / "pending.json"));
             doc["platforms"]["windows-x86_64"]["url"] =
                 "https://other.talvor.example/releases/windows/talvor-setup.bin";
             write_file(updates_folder() / "pending.json", doc.dump());
         }},
    };
    for (const auto& row : rows) {
        // The "already installed" row leaves 1.5.0 here, and app() copies this field, so it is put
        // back before the next package is staged.
        running_version_ = "1.4.0";
        restart();
        stage("1.5.0", "verified installer");
        // The damage has to come after this restart and before the first request, because that
        // request runs the restore. Spoiling the files later would go unnoticed.
        restart();
        row.spoil();
        auto s = status(app());
        EXPECT_EQ(s["phase"], "idle") << row.name;
        EXPECT_EQ(s["version"], nullptr) << row.name;
        EXPECT_EQ(s["error"], nullptr) << row.name;
        EXPECT_FALSE(fs::exists(updates_folder() / "pending.json")) << row.name;
        EXPECT_FALSE(fs::exists(updates_folder() / "package.bin")) << row.name;
    }
}

TEST_F(RestoreTest, UnreadableOrOversizedPendingLeavesTheFiles) {
    stage("1.5.0", "verified installer");
    // The limit is taken from the real file, so the two cases below sit exactly on it and one byte
    // under the file's size.
    const auto size = fs::file_size(updates_folder() / "pending.json");

    tuning_.max_pending_json_bytes = size;
    restart();
    EXPECT_EQ(status(app())["phase"], "ready") << "exactly the limit is read";

    tuning_.max_pending_json_bytes = size - 1;
    restart();
    EXPECT_EQ(status(app())["phase"], "idle");
    EXPECT_TRUE(fs::exists(updates_folder() / "pending.json"));
    EXPECT_TRUE(fs::exists(updates_folder() / "package.bin"));

    // With room for the document again, the missing pending.json is the one reason left for the
    // idle phase.
    tuning_.max_pending_json_bytes = 1'048'576;
    fs::remove(updates_folder() / "pending.json");
    restart();
    EXPECT_EQ(status(app())["phase"], "idle");
    EXPECT_TRUE(fs::exists(updates_folder() / "package.bin"));
}

TEST_F(RestoreTest, StoreFailureFailsTheRequestAndTheNextOneRestoresAgain) {
    {
        // The block ends the hold on the database before the requests below take the same lock.
        // Renaming the table makes reading the setting fail while the connection stays open.
        auto held = db_->lock();
        ASSERT_TRUE(held);
        sqlite3_exec((*held)->handle(), "ALTER TABLE control RENAME TO control_away", nullptr,
                     nullptr, nullptr);
    }
    EXPECT_EQ(desktop_update_status(app()).error(), "UPDATE_STORAGE_FAILED");
    EXPECT_EQ(desktop_update_automatic(app(), false).error(), "UPDATE_STORAGE_FAILED");
    // The flag must stay clear after a failure, or the next request would skip the restore and
    // answer without the stored setting.
    EXPECT_FALSE(state_->restored.load());
    EXPECT_TRUE(events().empty());
    {
        auto held = db_->lock();
        sqlite3_exec((*held)->handle(), "ALTER TABLE control_away RENAME TO control", nullptr,
                     nullptr, nullptr);
    }
    // The two failed requests did not count: the restore makes 1 and this status 2.
    EXPECT_EQ(status(app())["sequence"], 2);
    EXPECT_TRUE(state_->restored.load());

    // After the restore, a failing write of the setting leaves the status alone.
    db_->poison();
    // The restore is already done, so this error comes from storing the setting. The status below
    // still answers, with the old value.
    EXPECT_EQ(desktop_update_automatic(app(), false).error(), "UPDATE_STORAGE_FAILED");
    EXPECT_EQ(status(app())["automatic"], true);
}

TEST_F(RestoreTest, PoisonedRestoreLockIsUnavailable) {
    state_->restore_lock.poison();
    EXPECT_EQ(desktop_update_status(app()).error(), "UPDATE_UNAVAILABLE");
    EXPECT_EQ(desktop_update_check(app()).error(), "UPDATE_UNAVAILABLE");
    // The check fails at the restore and must not leave the busy flag set behind it.
    EXPECT_FALSE(state_->busy.load());
}

TEST_F(RestoreTest, ConcurrentFirstRequestsRestoreOnce) {
    stage("1.5.0", "verified installer");
    restart();
    std::vector<fw::Json> answers(4);
    std::vector<std::thread> threads;
    for (auto& answer : answers) {
        // The vector already has its four elements and each thread writes to its own, so the
        // answers need no lock. They are read after the joins.
        threads.emplace_back([&] { answer = status(app()); });
    }
    for (auto& t : threads)
        t.join();
    std::vector<int> sequences;
    for (const auto& a : answers) {
        EXPECT_EQ(a["phase"], "ready");
        sequences.push_back(a["sequence"]);
    }
    // The threads finish in no fixed order. Sorted, the restore has taken 1 and the four requests
    // 2 to 5, which also makes five events.
    std::ranges::sort(sequences);
    EXPECT_EQ(sequences, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(events().size(), 5u);
}

}  // namespace
}  // namespace talvor::updates::testing
