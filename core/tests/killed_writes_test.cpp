// Writers killed with SIGKILL at random moments: a pull that stores page after page, a note
// draft saved again and again, and an inbox that gains entry after entry. After each kill the
// store opens, and every record is the last one written or the one being written, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "framework/json.hpp"
#include "notifications/notification_inbox.hpp"
#include "store/drafts.hpp"
#include "store/local_store.hpp"
#include "store/tests/test_folder.hpp"

namespace fs = std::filesystem;
using namespace talvor;
using store::Database;
using store::testing::TestFolder;

namespace {

constexpr std::string_view account = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
// Enough runs to land kills before, inside and after commits; each run lasts a few milliseconds.
constexpr int kill_runs = 40;
constexpr int events_per_page = 25;

// The inbox takes identifiers only: the n-th one.
std::string identifier(std::uint64_t n) {
    char text[48];
    std::snprintf(text, sizeof text, "00000000-0000-7000-8000-%012llx",
                  static_cast<unsigned long long>(n));
    return text;
}

// Reports each committed step to the parent; a failed report ends the child.
class Reporter {
  public:
    explicit Reporter(int fd) : fd_(fd) {}
    void committed(std::uint64_t step) const {
        if (write(fd_, &step, sizeof step) != static_cast<ssize_t>(sizeof step))
            _exit(4);
    }

  private:
    int fd_;
};

// Runs `writer` in a child process, lets it commit at least one step, kills it after a random
// pause and answers the last step it reported. The child may have committed one step more.
std::uint64_t run_and_kill(const std::function<void(const Reporter&)>& writer,
                           std::mt19937& random) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        writer(Reporter(fds[1]));
        _exit(0);
    }
    close(fds[1]);
    std::uint64_t last = 0;
    std::uint64_t value = 0;
    EXPECT_EQ(read(fds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value))
        << "the writer failed before its first commit";
    last = value;
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20'000)(random)));
    EXPECT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with " << status;
    while (read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value))
        last = value;
    close(fds[0]);
    return last;
}

class KilledWritesTest : public ::testing::Test {
  protected:
    fs::path folder() const { return temp_.path() / "data" / "com.talvor.desktop"; }

    Database open() {
        auto connection = store::open_local_store(folder());
        if (!connection)
            _exit(2);
        return Database(std::move(*connection));
    }

    void expect_intact() {
        auto connection = store::open_local_store(folder());
        ASSERT_TRUE(connection.has_value()) << connection.error();
        EXPECT_EQ(store::sql::read_text(*connection, "PRAGMA integrity_check", std::nullopt)
                      .value_or("unreadable"),
                  "ok");
    }

    std::mt19937 random_{std::random_device{}()};
    TestFolder temp_;
};

// A pulled page as the interface stores it: the whole document with the page's events merged
// and the cursor moved to the last of them, written with the generation it read.
std::string pulled_document(std::uint64_t generation) {
    fw::Json events = fw::Json::array();
    const std::uint64_t cursor = generation * events_per_page;
    for (std::uint64_t sequence = 1; sequence <= cursor; ++sequence)
        events.push_back(fw::Json{{"sequence", sequence}, {"title", std::string(400, 'e')}});
    fw::Json document{{"userId", account},
                      {"version", 11},
                      {"generation", generation},
                      {"cursor", std::to_string(cursor)},
                      {"canonical", std::move(events)}};
    return document.dump();
}

TEST_F(KilledWritesTest, APullKilledBetweenOrInsidePagesResumesFromTheStoredCursor) {
    std::uint64_t written = 0;
    for (int run = 0; run < kill_runs; ++run) {
        const std::uint64_t start = written;
        const auto last = run_and_kill(
            [&](const Reporter& report) {
                Database db = open();
                for (std::uint64_t g = start;; ++g) {
                    if (!store::local_write(db, account, g, pulled_document(g + 1)))
                        _exit(3);
                    report.committed(g + 1);
                }
            },
            random_);
        SCOPED_TRACE("run " + std::to_string(run));
        expect_intact();

        Database db = open();
        auto stored = store::local_read(db, account);
        ASSERT_TRUE(stored.has_value());
        const auto document = fw::Json::parse(stored->text);
        const auto generation = document.at("generation").get<std::uint64_t>();
        ASSERT_TRUE(generation == last || generation == last + 1) << generation << " " << last;
        // The cursor is the one written with this generation's events: each event once, none
        // missing, so the next page starts right after it.
        const auto cursor = std::stoull(document.at("cursor").get<std::string>());
        ASSERT_EQ(cursor, generation * events_per_page);
        const auto& events = document.at("canonical");
        ASSERT_EQ(events.size(), cursor);
        for (std::uint64_t i = 0; i < events.size(); ++i)
            ASSERT_EQ(events[i].at("sequence").get<std::uint64_t>(), i + 1);
        // A writer that read an older generation can no longer store its page.
        if (generation > 0) {
            EXPECT_EQ(store::local_write(db, account, generation - 1, pulled_document(generation))
                          .error(),
                      "STORAGE_BUSY");
        }
        written = generation;
    }
}

TEST_F(KilledWritesTest, ADraftSaveKilledLeavesTheOldOrTheNewRecord) {
    const std::string padding(50'000, 'd');
    std::uint64_t revision = 0;
    for (int run = 0; run < kill_runs; ++run) {
        const std::uint64_t start = revision;
        const auto last = run_and_kill(
            [&](const Reporter& report) {
                Database db = open();
                for (std::uint64_t r = start;; ++r) {
                    fw::Json value{{"content", "revision " + std::to_string(r + 1) + padding},
                                   {"title", "Draft " + std::to_string(r + 1)},
                                   {"starred", false},
                                   {"tagIds", fw::Json::array()}};
                    if (!store::draft_change(db, account, "document-1", r, value, std::nullopt,
                                             "2026-01-01T00:00:00.000Z"))
                        _exit(3);
                    report.committed(r + 1);
                }
            },
            random_);
        SCOPED_TRACE("run " + std::to_string(run));
        expect_intact();

        Database db = open();
        auto stored = store::draft_get(db, account, "document-1");
        ASSERT_TRUE(stored.has_value());
        const auto record = fw::Json::parse(stored->text);
        const auto stored_revision = record.at("revision").get<std::uint64_t>();
        ASSERT_TRUE(stored_revision == last || stored_revision == last + 1)
            << stored_revision << " " << last;
        const auto& value = record.at("value");
        EXPECT_EQ(value.at("title"), "Draft " + std::to_string(stored_revision));
        EXPECT_EQ(value.at("content"), "revision " + std::to_string(stored_revision) + padding);
        revision = stored_revision;
    }
}

TEST_F(KilledWritesTest, AnInboxWriteKilledLeavesTheOldOrTheNewInbox) {
    {
        Database db = open();
        ASSERT_TRUE(
            store::control_set(db, "account", "{\"userId\":\"" + std::string(account) + "\"}"));
    }
    std::uint64_t count = 0;
    for (int run = 0; run < kill_runs; ++run) {
        const std::uint64_t start = count;
        const auto last = run_and_kill(
            [&](const Reporter& report) {
                Database db = open();
                for (std::uint64_t n = start;; ++n) {
                    notifications::NewEntry entry{.id = identifier(n + 1),
                                                  .task_ids = {identifier(1'000'000 + n)},
                                                  .count = 1};
                    auto lock = db.lock();
                    if (!lock || !notifications::add_inbox_entry(**lock, account, entry))
                        _exit(3);
                    report.committed(n + 1);
                }
            },
            random_);
        SCOPED_TRACE("run " + std::to_string(run));
        expect_intact();

        Database db = open();
        auto lock = db.lock();
        ASSERT_TRUE(lock);
        auto inbox = notifications::load_inbox(**lock, account);
        ASSERT_TRUE(inbox.has_value()) << inbox.error();
        const auto stored = inbox->entries.size();
        ASSERT_TRUE(stored == last || stored == last + 1) << stored << " " << last;
        for (std::size_t i = 0; i < stored; ++i)
            ASSERT_EQ(inbox->entries[i].id, identifier(i + 1));
        count = stored;
    }
}

}  // namespace
