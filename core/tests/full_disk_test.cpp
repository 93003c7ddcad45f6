// The data folders on a small filesystem filled to the last byte: workspace, draft, inbox and
// control writes fail with "STORAGE_UNAVAILABLE", what was stored before stays readable and
// whole, the update status file is never cut short, and everything writes again once space
// returns, on the same connection.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/json.hpp"
#include "notifications/notification_inbox.hpp"
#include "store/drafts.hpp"
#include "store/local_store.hpp"
#include "store/tests/test_folder.hpp"
#include "updates/update_state.hpp"

namespace fs = std::filesystem;
using namespace talvor;
using store::Database;
using store::testing::TestFolder;

namespace {

// Mounts a 2 MB tmpfs for the test and keeps both the data folder and the update cache on it, so
// that one filler file starves them together. The test stores a first version of each record,
// empties the log, fills the disk, and checks each refused write by its error code. It then reads
// back through the open connection and through a second one. Once the filler is gone, the same
// writes are repeated with the same expected generation and revision, which succeed only if the
// refused attempts counted for nothing. Without the right to mount, the test is skipped.
constexpr std::string_view account = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
constexpr std::string_view updated_at = "2026-01-01T00:00:00.000Z";

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The generation in the document is the one the write creates, so it is one above the number
// handed to local_write: expected 0 goes with workspace(1, ...). The padding decides how much room
// the write needs.
std::string workspace(std::uint64_t generation, std::size_t padding) {
    return fw::Json{{"userId", account},
                    {"version", 11},
                    {"generation", generation},
                    {"notes", std::string(padding, 'w')}}
        .dump();
}

fw::Json draft(const std::string& content) {
    return fw::Json{{"content", content},
                    {"title", "Draft"},
                    {"starred", false},
                    {"tagIds", fw::Json::array()}};
}

// Inbox entries and the tasks they name are identified by UUIDs.
std::string identifier(int n) {
    char text[40];
    // Twelve padded digits fill the last group of the UUID: 1 ends in 000000000001. inbox_ids
    // relies on this, as it tells entries apart by their last two digits.
    std::snprintf(text, sizeof text, "00000000-0000-7000-8000-%012d", n);
    return text;
}

notifications::NewEntry inbox_entry(int n) {
    // Tasks are numbered from 1000 up, so entry 2 names task 1002 and shares no identifier with
    // the entries used here.
    return notifications::NewEntry{
        .id = identifier(n), .task_ids = {identifier(1000 + n)}, .count = 1};
}

class FullDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        disk_ = temp_.path() / "disk";
        fs::create_directories(disk_);
        // Mounting can be refused, and mounted_ is set only after it succeeds. TearDown also runs
        // after a skip in SetUp, and the flag keeps it from unmounting what was never mounted.
        if (mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") !=
            0) {
            GTEST_SKIP() << "a small filesystem cannot be mounted here (" << std::strerror(errno)
                         << "); this test needs root, as on CI";
        }
        mounted_ = true;
        updates_.version = "1.0.0";
        // updates_ holds only a pointer, so update_state_ has to live as long as it does; both are
        // members of the fixture.
        updates_.state = &update_state_;
        updates_.local_data_dir = [this] { return std::optional<fs::path>(disk_ / "cache"); };
    }

    void TearDown() override {
        if (mounted_)
            umount2(disk_.c_str(), MNT_DETACH);
    }

    fs::path folder() const { return disk_ / "data" / "com.talvor.desktop"; }
    fs::path status_file() const { return disk_ / "cache" / "updates-v1" / "status.json"; }

    // Writes until the filesystem refuses another byte.
    void fill() {
        std::ofstream out(disk_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Flushing after each block hands it to the filesystem at once, so the loop ends at the
        // first block that finds no room and not at some later buffered write.
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
        out.close();
        // A new empty file may still be created on a full disk. The single byte sits in the
        // stream's buffer until close() writes it, so the failure shows in the stream's state only
        // after the close.
        std::ofstream probe(disk_ / "probe", std::ios::binary);
        probe.put('p');
        probe.close();
        ASSERT_FALSE(probe) << "the filesystem still has room";
        fs::remove(disk_ / "probe");
    }

    void free_space() { fs::remove(disk_ / "filler"); }

    std::string inbox_ids(Database& db) {
        auto lock = db.lock();
        if (!lock)
            return "poisoned";
        // Errors come back as text in place of the ids, so a comparison with "01 " that fails
        // prints the reason.
        auto inbox = notifications::load_inbox(**lock, account);
        if (!inbox)
            return inbox.error();
        std::string ids;
        for (const auto& entry : inbox->entries)
            ids += entry.id.substr(entry.id.size() - 2) + " ";
        return ids;
    }

    std::string add_entry(Database& db, int n) {
        auto lock = db.lock();
        if (!lock)
            return "poisoned";
        // Success and failure both become text, so the same helper serves to expect "ok" and to
        // expect an error code.
        auto added = notifications::add_inbox_entry(**lock, account, inbox_entry(n));
        return added ? "ok" : added.error();
    }

    TestFolder temp_;
    fs::path disk_;
    bool mounted_ = false;
    updates::UpdateState update_state_;
    updates::UpdateApp updates_;
};

TEST_F(FullDiskTest, WritesFailCleanlyWhileFullAndSucceedOnceSpaceReturns) {
    auto opened = store::open_local_store(folder());
    ASSERT_TRUE(opened.has_value()) << opened.error();
    Database db(std::move(*opened));
    ASSERT_TRUE(store::control_set(db, "account", fw::Json{{"userId", account}}.dump()));
    ASSERT_TRUE(store::local_write(db, account, 0, workspace(1, 1000)));
    ASSERT_TRUE(store::draft_change(db, account, "document-1", 0, draft("first"), std::nullopt,
                                    updated_at));
    ASSERT_EQ(add_entry(db, 1), "ok");
    ASSERT_TRUE(updates::fail_update(updates_, "UPDATE_CHECK_FAILED"));
    const std::string status_before = read_bytes(status_file());
    ASSERT_NE(status_before.find("UPDATE_CHECK_FAILED"), std::string::npos);
    {
        // An empty log, so that every write below needs new room on the disk.
        auto lock = db.lock();
        ASSERT_TRUE(lock);
        ASSERT_TRUE(store::sql::execute_batch(**lock, "PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    const std::string workspace_before = store::local_read(db, account)->text;

    fill();
    // Generation 1 is what the store holds, so the write is refused for want of room and not for a
    // stale generation.
    EXPECT_EQ(store::local_write(db, account, 1, workspace(2, 300'000)).error(),
              "STORAGE_UNAVAILABLE");
    EXPECT_EQ(store::draft_change(db, account, "document-1", 1, draft(std::string(90'000, 's')),
                                  std::nullopt, updated_at)
                  .error(),
              "STORAGE_UNAVAILABLE");
    EXPECT_EQ(add_entry(db, 2), "STORAGE_UNAVAILABLE");
    // The value has to be JSON, hence the quotes around the 20'000 letters.
    EXPECT_EQ(store::control_set(db, "ui-preferences",
                                 std::string("\"") + std::string(20'000, 'u') + "\"")
                  .error(),
              "STORAGE_UNAVAILABLE");
    // The status change itself stands; only its file is not rewritten, and not cut short.
    auto status = updates::fail_update(updates_, "UPDATE_DOWNLOAD_FAILED");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->error, "UPDATE_DOWNLOAD_FAILED");
    // Comparing all bytes catches a file that was emptied or half rewritten as well as one that
    // was replaced.
    EXPECT_EQ(read_bytes(status_file()), status_before);

    // What was stored before reads back unchanged, on this connection and on a new one.
    EXPECT_EQ(store::local_read(db, account)->text, workspace_before);
    EXPECT_NE(store::draft_get(db, account, "document-1")->text.find("\"content\":\"first\""),
              std::string::npos);
    EXPECT_EQ(inbox_ids(db), "01 ");
    {
        // Opened while the disk is still full, so opening must succeed without any room to spare.
        auto second = store::open_local_store(folder());
        ASSERT_TRUE(second.has_value()) << second.error();
        Database other(std::move(*second));
        EXPECT_EQ(store::local_read(other, account)->text, workspace_before);
    }

    free_space();
    // The expected generation is still 1, as in the refused attempt; had that one advanced the
    // counter, this write would be refused.
    EXPECT_TRUE(store::local_write(db, account, 1, workspace(2, 300'000)));
    auto saved = store::draft_change(db, account, "document-1", 1, draft(std::string(90'000, 's')),
                                     std::nullopt, updated_at);
    ASSERT_TRUE(saved) << saved.error();
    // Revision 1 was expected and the accepted save makes it 2; the refused save used up no
    // number.
    EXPECT_NE(saved->text.find("\"revision\":2"), std::string::npos);
    EXPECT_EQ(add_entry(db, 2), "ok");
    EXPECT_EQ(inbox_ids(db), "01 02 ");
    ASSERT_TRUE(updates::fail_update(updates_, "UPDATE_INSTALL_FAILED"));
    EXPECT_NE(read_bytes(status_file()).find("UPDATE_INSTALL_FAILED"), std::string::npos);
    EXPECT_TRUE(fw::Json::accept(read_bytes(status_file())));

    auto lock = db.lock();
    ASSERT_TRUE(lock);
    EXPECT_EQ(store::sql::read_text(**lock, "PRAGMA integrity_check", std::nullopt).value(), "ok");
    // Two attempts were made to write generation 2 and one was accepted, so the store stands at 2.
    EXPECT_EQ(store::current_generation(**lock, account).value(), 2);
}

}  // namespace
