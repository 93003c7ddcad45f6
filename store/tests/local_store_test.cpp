// The local store: opening and schema, the compare-and-set write, erase, control records, the
// poisoned lock, racing writers and a writer killed in the middle of its writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "store/local_store.hpp"
#include "store/tests/test_folder.hpp"

namespace fs = std::filesystem;
using namespace talvor::store;
using talvor::store::testing::TestFolder;

namespace {

constexpr std::string_view account = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";

// Version and generation are pasted in as raw JSON, so a case can pass `"11"` with quotes, 1.0 or
// 1e1. `extra` is raw member text placed last, which lets it repeat an earlier member and override
// it.
std::string document(std::string_view user, std::string_view version, std::string_view generation,
                     std::string_view extra = "") {
    std::string out = "{\"userId\":\"" + std::string(user) +
                      "\",\"version\":" + std::string(version) +
                      ",\"generation\":" + std::string(generation);
    if (!extra.empty())
        out += "," + std::string(extra);
    return out + "}";
}

// Binary mode keeps the bytes exact for comparing a database file before and after. A file that
// cannot be opened reads as an empty string.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Direct SQL on the same file, for setting up and inspecting what the commands cannot.
sql::Connection raw_connection(const fs::path& file) {
    // SQLITE_OPEN_CREATE lets a test make the file before the store ever opens it, but the folder
    // must already exist. NOMUTEX leaves out SQLite's own locking, so one connection must not be
    // used by two threads at once.
    auto connection = sql::Connection::open(
        file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    EXPECT_TRUE(connection.has_value());
    (void)sql::execute_batch(*connection, "PRAGMA busy_timeout=5000;");
    return std::move(*connection);
}

// Returns the stored text unparsed, so comparisons are byte for byte and would notice a changed
// blank or number. A command that succeeds with nothing to return reads as "null".
std::string json(const StoreAnswer& answer) {
    return answer ? answer->text : "error:" + answer.error();
}

// Tests drive the store through its commands and use a second, raw connection to check what really
// reached the file. The store opens at the first `db()`, which leaves a test free to prepare the
// folder beforehand.
class StoreTest : public ::testing::Test {
  protected:
    fs::path folder() const { return temp_.path() / "data" / "com.talvor.desktop"; }
    fs::path file() const { return folder() / "talvor.sqlite3"; }

    // After `db_.reset()` the next call opens the file again, which is how a test closes and
    // reopens the store.
    Database& db() {
        if (!db_) {
            auto connection = open_local_store(folder());
            EXPECT_TRUE(connection.has_value()) << connection.error();
            db_ = std::make_unique<Database>(std::move(*connection));
        }
        return *db_;
    }

    // Reads over its own connection, so it sees only what has been committed.
    std::set<std::string> control_keys() {
        auto raw = raw_connection(file());
        auto statement = sql::Statement::prepare(raw, "SELECT key FROM control");
        std::set<std::string> keys;
        // The end of the rows and a failed step both end the loop, so an error shows up as missing
        // keys in the caller's comparison.
        while (statement && statement->step().value_or(false)) {
            keys.emplace(statement->column_text(0));
        }
        return keys;
    }

    // Has to stay above `db_`: reverse destruction then closes the connection before the folder
    // object goes.
    TestFolder temp_;
    std::unique_ptr<Database> db_;
};

TEST_F(StoreTest, FirstOpenCreatesFolderFileSchemaAndVersionOne) {
    // Not even the parent exists, so opening has to create both levels.
    ASSERT_FALSE(fs::exists(folder().parent_path()));

    db();
    ASSERT_TRUE(fs::exists(file()));
    auto raw = raw_connection(file());
    EXPECT_EQ(sql::read_int64(raw, "PRAGMA user_version", std::nullopt).value(), 1);
    // WAL mode is recorded in the database file, which is why a fresh connection reports it
    // without having set it.
    EXPECT_EQ(sql::read_text(raw, "PRAGMA journal_mode", std::nullopt).value(), "wal");
    EXPECT_EQ(sql::read_int64(raw,
                              "SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                              "name IN ('documents','control')",
                              std::nullopt)
                  .value(),
              2);
}

TEST_F(StoreTest, SecondOpenKeepsTheData) {
    ASSERT_EQ(json(control_set(db(), "k", "[1,2]")), "null");
    // Closes the first connection, so the read below comes from a real second open and not from
    // the one that wrote.
    db_.reset();
    EXPECT_EQ(json(control_get(db(), "k")), "[1,2]");
}

TEST_F(StoreTest, NewerSchemaStopsOpeningAndLeavesTheFileAlone) {
    fs::create_directories(folder());
    {
        // The inner scope closes this connection before the bytes are read, so nothing of its own
        // is still to be written.
        auto raw = raw_connection(file());
        // Version 2 is one above the version 1 that a first open leaves.
        ASSERT_TRUE(sql::execute_batch(raw, "CREATE TABLE future(x); PRAGMA user_version=2;"));
    }
    const auto before = read_bytes(file());
    auto opened = open_local_store(folder());
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "SCHEMA_UNSUPPORTED");
    // Switching to WAL rewrites bytes in the file header, so this holds only if the version is
    // checked before the journal mode is touched.
    EXPECT_EQ(read_bytes(file()), before);
    EXPECT_FALSE(fs::exists(file().string() + "-wal"));
}

TEST_F(StoreTest, UnusableFolderIsReportedWithItsOwnText) {
    fs::create_directories(temp_.path());
    std::ofstream(temp_.path() / "plain-file") << "x";
    // A regular file stands where a parent folder is needed, so the folder cannot be created. This
    // failure carries a text naming the path, not the bare code.
    auto opened = open_local_store(temp_.path() / "plain-file" / "com.talvor.desktop");
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error(), "STORAGE_UNAVAILABLE");
    EXPECT_NE(opened.error().find("plain-file"), std::string::npos);

    // A folder that exists but is not a database file.
    fs::create_directories(folder() / "talvor.sqlite3");
    // Here the folder is fine, but a directory occupies the name of the database file. The failure
    // comes from SQLite and is answered with the plain code.
    opened = open_local_store(folder());
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "STORAGE_UNAVAILABLE");
}

TEST_F(StoreTest, ReadAnswersNullThenTheStoredCompactDocument) {
    EXPECT_EQ(json(local_read(db(), account)), "null");
    // Blanks and a line break between tokens must go, while the two blanks inside the title must
    // stay.
    const std::string spaced = "{ \"userId\" : \"" + std::string(account) +
                               "\",\n \"version\": 11, \"generation\": 1, \"title\": \"a  b\" }";
    ASSERT_EQ(json(local_write(db(), account, 0, spaced)), "null");
    EXPECT_EQ(json(local_read(db(), account)),
              "{\"userId\":\"" + std::string(account) +
                  "\",\"version\":11,\"generation\":1,\"title\":\"a  b\"}");
    EXPECT_EQ(json(local_read(db(), "someone-else")), "null");
}

// A reader learns whether the document moved on from its generation alone; an erased document
// has none again.
TEST_F(StoreTest, GenerationFollowsEveryWriteAndTheErase) {
    EXPECT_EQ(json(local_generation(db(), account)), "null");
    ASSERT_EQ(json(local_write(db(), account, 0, document(account, "11", "1"))), "null");
    EXPECT_EQ(json(local_generation(db(), account)), "1");
    // A refused write must not advance the generation: the next write still succeeds with expected
    // 1.
    EXPECT_EQ(json(local_write(db(), account, 0, document(account, "11", "1"))),
              "error:STORAGE_BUSY");
    ASSERT_EQ(json(local_write(db(), account, 1, document(account, "11", "2"))), "null");
    EXPECT_EQ(json(local_generation(db(), account)), "2");
    EXPECT_EQ(json(local_generation(db(), "someone-else")), "null");
    ASSERT_EQ(json(local_erase(db(), account)), "null");
    EXPECT_EQ(json(local_generation(db(), account)), "null");
}

// A write names the generation it believes is stored and brings a document holding the next one.
// The first write therefore expects 0 and carries 1.
TEST_F(StoreTest, CompareAndSetAcceptsOnlyTheNextGenerationOfTheStoredOne) {
    ASSERT_EQ(json(local_write(db(), account, 0, document(account, "11", "1"))), "null");
    // The same write again names a generation that is no longer stored.
    EXPECT_EQ(json(local_write(db(), account, 0, document(account, "11", "1"))),
              "error:STORAGE_BUSY");
    // Version 10 is accepted too, even over a stored version 11; only the generation has to move
    // forward.
    ASSERT_EQ(json(local_write(db(), account, 1, document(account, "10", "2"))), "null");
    // The document is valid in itself, as 2 follows 1, but generation 2 is already stored. That is
    // the busy answer and not a validation failure.
    EXPECT_EQ(json(local_write(db(), account, 1, document(account, "11", "2"))),
              "error:STORAGE_BUSY");
    auto raw = raw_connection(file());
    EXPECT_EQ(current_generation(raw, account).value(), 2);
    // Another account starts from 0 on its own.
    EXPECT_EQ(json(local_write(db(), "other", 0, document("other", "1", "1"))), "null");
}

TEST_F(StoreTest, RefusedWritesLeaveTheStoredRowUnchanged) {
    // The additional member tells this row from the case documents that also carry generation 4,
    // so overwriting it could not go unnoticed.
    const std::string stored = document(account, "11", "4", "\"keep\":true");
    // Generation 4 can only be reached one step at a time, starting from 0.
    ASSERT_EQ(json(local_write(db(), account, 0, document(account, "11", "1"))), "null");
    ASSERT_EQ(json(local_write(db(), account, 1, document(account, "11", "2"))), "null");
    ASSERT_EQ(json(local_write(db(), account, 2, document(account, "11", "3"))), "null");
    ASSERT_EQ(json(local_write(db(), account, 3, stored)), "null");

    const std::string upper = [] {
        std::string id(account);
        id[0] = 'F';
        id[9] = 'C';
        return id;
    }();
    struct Case {
        std::string name;
        std::uint64_t expected;
        std::string document;
        std::string answer;
    };
    // The document is checked against `expected` before the stored generation is looked at:
    // expected 3 with generation 4 is merely stale, but 3 with 5 is invalid although 3 is stale as
    // well. In the last two cases the arithmetic is at its edge. The successor of the largest
    // signed 64-bit integer cannot be stored, and the largest unsigned one plus 1 would wrap to
    // the 0 in the document.
    const std::vector<Case> cases = {
        {"stale expected", 3, document(account, "11", "4"), "error:STORAGE_BUSY"},
        {"generation skips one", 4, document(account, "11", "6"), "error:VALIDATION_FAILED"},
        {"generation equals expected", 4, document(account, "11", "4"), "error:VALIDATION_FAILED"},
        {"expected 3 generation 5", 3, document(account, "11", "5"), "error:VALIDATION_FAILED"},
        {"version 0", 4, document(account, "0", "5"), "error:VALIDATION_FAILED"},
        {"version 12", 4, document(account, "12", "5"), "error:VALIDATION_FAILED"},
        {"version as text", 4, document(account, "\"11\"", "5"), "error:VALIDATION_FAILED"},
        {"version 1.0", 4, document(account, "1.0", "5"), "error:VALIDATION_FAILED"},
        {"version 1e1", 4, document(account, "1e1", "5"), "error:VALIDATION_FAILED"},
        {"version -1", 4, document(account, "-1", "5"), "error:VALIDATION_FAILED"},
        {"generation 5.0", 4, document(account, "11", "5.0"), "error:VALIDATION_FAILED"},
        {"generation as text", 4, document(account, "11", "\"5\""), "error:VALIDATION_FAILED"},
        {"userId in other case", 4, document(upper, "11", "5"), "error:VALIDATION_FAILED"},
        {"userId with a blank", 4, document(std::string(account) + " ", "11", "5"),
         "error:VALIDATION_FAILED"},
        {"userId a number", 4, "{\"userId\":1,\"version\":11,\"generation\":5}",
         "error:VALIDATION_FAILED"},
        {"no userId", 4, "{\"version\":11,\"generation\":5}", "error:VALIDATION_FAILED"},
        {"no version", 4, "{\"userId\":\"" + std::string(account) + "\",\"generation\":5}",
         "error:VALIDATION_FAILED"},
        {"no generation", 4, "{\"userId\":\"" + std::string(account) + "\",\"version\":11}",
         "error:VALIDATION_FAILED"},
        {"last userId counts", 4,
         "{\"userId\":\"" + std::string(account) +
             "\",\"userId\":\"x\",\"version\":11,\"generation\":5}",
         "error:VALIDATION_FAILED"},
        {"array", 4, "[\"" + std::string(account) + "\",11,5]", "error:VALIDATION_FAILED"},
        {"null", 4, "null", "error:VALIDATION_FAILED"},
        {"not JSON", 4, "{\"userId\":", "error:VALIDATION_FAILED"},
        {"trailing characters", 4, document(account, "11", "5") + " x", "error:VALIDATION_FAILED"},
        {"invalid UTF-8", 4, document(account, "11", "5", "\"t\":\"\xC3\x28\""),
         "error:VALIDATION_FAILED"},
        {"generation past i64", 9223372036854775807ull,
         document(account, "11", "9223372036854775808"), "error:VALIDATION_FAILED"},
        {"expected at u64 max", 18446744073709551615ull, document(account, "11", "0"),
         "error:VALIDATION_FAILED"},
    };
    // No case changes the row, so each starts from the same state and their order does not matter.
    for (const auto& c : cases) {
        EXPECT_EQ(json(local_write(db(), account, c.expected, c.document)), c.answer) << c.name;
        EXPECT_EQ(json(local_read(db(), account)), stored) << c.name;
        // The generation is also kept in a column beside the body, so both are checked: a write
        // that changed just one of them would leave the two disagreeing.
        auto raw = raw_connection(file());
        EXPECT_EQ(current_generation(raw, account).value(), 4) << c.name;
    }
}

TEST_F(StoreTest, WriteAcceptsWhatTheInterfaceCanProduce) {
    // A repeated member counts with its last occurrence, as JSON.parse reads it.
    const std::string repeated = "{\"userId\":\"x\",\"userId\":\"" + std::string(account) +
                                 "\",\"version\":11,\"generation\":1}";
    // The first userId is wrong and the last one right. The refused cases above hold the reverse
    // order.
    ASSERT_EQ(json(local_write(db(), account, 0, repeated)), "null");
    // JSON.stringify writes 1e20 as a 21-digit integer; it is still a valid document.
    ASSERT_EQ(json(local_write(db(), account, 1,
                               document(account, "11", "2", "\"n\":100000000000000000000"))),
              "null");
    auto read = local_read(db(), account);
    ASSERT_TRUE(read.has_value());
    EXPECT_NE(read->text.find("\"generation\":2"), std::string::npos);
    EXPECT_EQ(read->text.find(' '), std::string::npos);
    // Members are matched by their unescaped names; a repeated one counts with its last value.
    const std::string escaped = "{\"user\\u0049d\":\"" + std::string(account) +
                                "\",\"version\":11,\"generation\":3,\"version\":\"x\","
                                "\"version\":10}";
    EXPECT_EQ(json(local_write(db(), account, 2, escaped)), "null");
    // The helper puts version 11 first and the additional 12 last. The last one counts and is out
    // of range.
    EXPECT_EQ(json(local_write(db(), account, 3, document(account, "11", "4", "\"version\":12"))),
              "error:VALIDATION_FAILED");
    // An account id is used exactly as given, the empty one included.
    EXPECT_EQ(json(local_write(db(), "", 0, document("", "1", "1"))), "null");
    EXPECT_EQ(json(local_read(db(), "")), document("", "1", "1"));
}

TEST_F(StoreTest, StoredTextIsTheDocumentCompactedAsWritten) {
    // Blanks between the tokens go; strings (blanks and escapes inside them), the spelling of
    // numbers and the order of members, a repeated one included, stay as written.
    const std::string spaced =
        "\r\n{ \"userId\" : \"" + std::string(account) +
        "\" ,\t\"version\" : 11 ,\n\"generation\" : 1 , \"t\" : \" a\\\"  \\\\ \\u00e9\\/ \" ,"
        " \"n\" : [ 1.0 , 1e2 , -0 , 100000000000000000000 ] , \"t\" : { } }  ";
    ASSERT_EQ(json(local_write(db(), account, 0, spaced)), "null");
    EXPECT_EQ(json(local_read(db(), account)),
              "{\"userId\":\"" + std::string(account) +
                  "\",\"version\":11,\"generation\":1,\"t\":\" a\\\"  \\\\ \\u00e9\\/ \","
                  "\"n\":[1.0,1e2,-0,100000000000000000000],\"t\":{}}");
}

// Erasing covers two key families by prefix, note-draft and timezone followed by the id and a
// colon, and a list of exact keys. All of it, and the account's document, must go without touching
// a neighbour.
TEST_F(StoreTest, EraseRemovesExactlyItsPrefixesAndKeys) {
    // Accounts holding LIKE wildcards or quotes must erase only their own records.
    for (const std::string& id :
         {std::string(account), std::string("a%"), std::string("a_"), std::string("o'x")}) {
        SCOPED_TRACE(id);
        // The connection has to be closed before its files are deleted; the next `db()` then
        // starts an empty store for this id.
        db_.reset();
        fs::remove_all(folder());
        // "ab" is what the ids "a%" and "a_" would match if they reached LIKE as patterns, so an
        // unescaped wildcard would erase the neighbour's records. The quote in "o'x" would break
        // SQL put together from text.
        const std::string neighbour = id == account ? "other" : "ab";
        // The key ending in a colon has nothing after its prefix and must still be erased.
        // `timezone:` occurs both as a prefix and as an exact key.
        const std::vector<std::string> erased = {
            "note-draft:" + id + ":k1", "note-draft:" + id + ":", "timezone:" + id + ":zone",
            "ui-preferences:" + id,     "timezone:" + id,         "timezone-pending:" + id,
            "notification-inbox:" + id, "sync-refused:" + id,     "assistant-forms-v1:" + id,
        };
        // The near misses matter most. `timezone:` with the id and an x lacks the colon,
        // `note-draft:` with the bare id is no full prefix, and `ui-preferences:` is erased by
        // exact key only, so its `:more` variant stays.
        const std::vector<std::string> kept = {
            "account",
            "device-id",
            "note-draft:" + neighbour + ":k1",
            "timezone:" + neighbour + ":zone",
            "ui-preferences:" + neighbour,
            "notification-inbox:" + neighbour,
            "sync-refused:" + neighbour,
            "assistant-forms-v1:" + neighbour,
            "timezone:" + id + "x",
            "note-draft:" + id,
            "ui-preferences:" + id + ":more",
            "desktop-window-layout-v1",
        };
        for (const auto& key : erased)
            ASSERT_EQ(json(control_set(db(), key, "1")), "null");
        for (const auto& key : kept)
            ASSERT_EQ(json(control_set(db(), key, "2")), "null");
        ASSERT_EQ(json(local_write(db(), id, 0, document(id, "11", "1"))), "null");
        ASSERT_EQ(json(local_write(db(), neighbour, 0, document(neighbour, "11", "1"))), "null");

        ASSERT_EQ(json(local_erase(db(), id)), "null");

        // Comparing the whole set catches both a record that should have gone and one that should
        // have stayed.
        EXPECT_EQ(control_keys(), std::set<std::string>(kept.begin(), kept.end()));
        EXPECT_EQ(json(local_read(db(), id)), "null");
        EXPECT_NE(json(local_read(db(), neighbour)), "null");
        // Nothing left to erase is no failure.
        EXPECT_EQ(json(local_erase(db(), id)), "null");
    }
}

TEST_F(StoreTest, ControlRecordsRoundTrip) {
    EXPECT_EQ(json(control_get(db(), "missing")), "null");
    ASSERT_EQ(json(control_set(db(), "k", "null")), "null");
    // A stored null and a missing record give the same answer, so only the list of keys below can
    // tell them apart.
    EXPECT_EQ(json(control_get(db(), "k")), "null");
    EXPECT_EQ(control_keys(), std::set<std::string>{"k"});  // null is stored, not deleted

    // The second write to a key replaces the first, and the body is compacted just as documents
    // are.
    ASSERT_EQ(json(control_set(db(), "k", " { \"a\" : [ 1 , 2.5 , \"x y\" ] } ")), "null");
    EXPECT_EQ(json(control_get(db(), "k")), "{\"a\":[1,2.5,\"x y\"]}");
    ASSERT_EQ(json(control_set(db(), "", "\"empty key\"")), "null");
    EXPECT_EQ(json(control_get(db(), "")), "\"empty key\"");
    EXPECT_EQ(json(control_set(db(), "k", "{oops")), "error:VALIDATION_FAILED");
    // Dropping the blank would make these valid; they must be refused as sent.
    EXPECT_EQ(json(control_set(db(), "k", "[1 2]")), "error:VALIDATION_FAILED");
    // Without its blank this would read [1.5], and the one before it [12]. The text therefore has
    // to be checked before the blanks are removed.
    EXPECT_EQ(json(control_set(db(), "k", "[1 .5]")), "error:VALIDATION_FAILED");
    // The three refused bodies left the last accepted one in place.
    EXPECT_EQ(json(control_get(db(), "k")), "{\"a\":[1,2.5,\"x y\"]}");
}

TEST_F(StoreTest, UnreadableStoredBodiesAndSqliteErrorsAnswerStorageUnavailable) {
    // Opens the store first, so that the tables exist for the raw inserts.
    db();
    {
        // SQLite accepts a lone surrogate escape as JSON; no reader of ours does.
        auto raw = raw_connection(file());
        // Inserted directly, since the store's own commands would have to accept such a body
        // first. Reading it must give an error and not hand the text on.
        ASSERT_TRUE(sql::execute_batch(raw,
                                       "INSERT INTO control VALUES('bad','\"\\ud800\"');"
                                       "INSERT INTO documents VALUES('bad',1,'\"\\ud800\"');"));
    }
    EXPECT_EQ(json(control_get(db(), "bad")), "error:STORAGE_UNAVAILABLE");
    EXPECT_EQ(json(local_read(db(), "bad")), "error:STORAGE_UNAVAILABLE");
    {
        auto raw = raw_connection(file());
        // Without this table every statement on documents fails, while control records keep
        // working on the same open connection.
        ASSERT_TRUE(sql::execute_batch(raw, "DROP TABLE documents;"));
    }
    EXPECT_EQ(json(local_read(db(), account)), "error:STORAGE_UNAVAILABLE");
    EXPECT_EQ(json(local_generation(db(), account)), "error:STORAGE_UNAVAILABLE");
    EXPECT_EQ(json(local_write(db(), account, 0, document(account, "11", "1"))),
              "error:STORAGE_UNAVAILABLE");
    // The failed erase rolled back: the control records it reached first are still there.
    ASSERT_EQ(json(control_set(db(), "ui-preferences:" + std::string(account), "1")), "null");
    // The erase needs both tables and fails at the missing one, so its deletions must be undone as
    // a whole.
    EXPECT_EQ(json(local_erase(db(), account)), "error:STORAGE_UNAVAILABLE");
    EXPECT_TRUE(control_keys().contains("ui-preferences:" + std::string(account)));
    auto held = db().lock();
    ASSERT_TRUE(held.has_value());
    // Autocommit is on only when no transaction is open. One left behind by a failed command would
    // make the next begin fail.
    EXPECT_TRUE((*held)->autocommit());
}

TEST_F(StoreTest, PoisonedLockAnswersStorageUnavailableEverywhere) {
    ASSERT_EQ(json(local_write(db(), account, 0, document(account, "11", "1"))), "null");
    // From here on each command must stop at the lock, before it looks at its arguments or the
    // file.
    db().poison();
    EXPECT_EQ(json(local_read(db(), account)), "error:STORAGE_UNAVAILABLE");
    EXPECT_EQ(json(local_generation(db(), account)), "error:STORAGE_UNAVAILABLE");
    EXPECT_EQ(json(local_write(db(), account, 1, document(account, "11", "2"))),
              "error:STORAGE_UNAVAILABLE");
    EXPECT_EQ(json(local_erase(db(), account)), "error:STORAGE_UNAVAILABLE");
    EXPECT_EQ(json(control_get(db(), "k")), "error:STORAGE_UNAVAILABLE");
    EXPECT_EQ(json(control_set(db(), "k", "1")), "error:STORAGE_UNAVAILABLE");
    // A separate connection is not affected by the poisoned lock, and generation 1 shows that the
    // refused write of generation 2 never reached the file.
    auto raw = raw_connection(file());
    EXPECT_EQ(current_generation(raw, account).value(), 1);
}

TEST_F(StoreTest, TransactionRollsBackEveryExitThatDidNotCommit) {
    // Holding the lock gives the test the store's own connection, on which transactions can be
    // opened by hand.
    auto held = db().lock();
    ASSERT_TRUE(held.has_value());
    const sql::Connection& connection = **held;
    {
        // No commit follows in this block, so leaving it destroys the transaction and must undo
        // the insert.
        auto transaction = sql::Transaction::begin(connection);
        ASSERT_TRUE(transaction.has_value());
        ASSERT_TRUE(upsert_control(connection, "gone", "1"));
        // Shows that the transaction really is open at this point; otherwise the missing row below
        // would prove nothing about rolling back.
        EXPECT_FALSE(connection.autocommit());
    }
    EXPECT_TRUE(connection.autocommit());
    // The outer result says that the query ran, and the empty optional inside it that no row was
    // found.
    EXPECT_EQ(sql::read_text(connection, "SELECT body FROM control WHERE key=?", "gone").value(),
              std::nullopt);
    {
        auto transaction = sql::Transaction::begin(connection);
        ASSERT_TRUE(transaction.has_value());
        ASSERT_TRUE(upsert_control(connection, "kept", "1"));
        // A second write to the same key within one transaction updates the row, and the last body
        // is the one committed.
        ASSERT_TRUE(upsert_control(connection, "kept", "[2]"));
        ASSERT_TRUE(transaction->commit());
    }
    EXPECT_EQ(sql::read_text(connection, "SELECT body FROM control WHERE key=?", "kept").value(),
              "[2]");
    // The table's check refuses a body that is not JSON; upsert reports it.
    EXPECT_FALSE(upsert_control(connection, "bad", "{"));
}

TEST_F(StoreTest, TwoWritersRacingTheSameGenerationOneWins) {
    db();
    constexpr int rounds = 20;
    // Its own connection to the same file, so the two writers are kept apart by SQLite's file
    // locking and not by a shared lock in the process.
    Database second(std::move(open_local_store(folder()).value()));
    // The round number is also the generation expected to be stored: round 0 writes generation 1,
    // and after 20 rounds generation 20 is stored.
    for (int round = 0; round < rounds; ++round) {
        std::barrier start(2);
        std::array<std::string, 2> answers;
        auto writer = [&](Database& database, int slot) {
            // Neither thread goes on until both have arrived, which brings the two writes close
            // enough together to collide.
            start.arrive_and_wait();
            // Each thread fills its own slot and the slots are read after the joins, so the array
            // needs no lock.
            answers[slot] = json(local_write(database, account, round,
                                             document(account, "11", std::to_string(round + 1),
                                                      "\"writer\":" + std::to_string(slot))));
        };
        std::thread a(writer, std::ref(db()), 0);
        std::thread b(writer, std::ref(second), 1);
        a.join();
        b.join();
        std::multiset<std::string> got(answers.begin(), answers.end());
        // Which writer wins is open, so the answers are compared without order. The test stops on
        // failure because the next round depends on exactly one write having been committed.
        ASSERT_EQ(got, (std::multiset<std::string>{"null", "error:STORAGE_BUSY"})) << round;
    }
    // The same Database shared by two threads serialises them the same way.
    std::barrier start(2);
    std::array<std::string, 2> answers;
    auto writer = [&](int slot) {
        start.arrive_and_wait();
        // Expects the 20 left by the rounds above and writes 21, so the literal has to change
        // together with `rounds`. Calling `db()` in both threads is fine only because the store
        // was opened before: they just read the pointer.
        answers[slot] = json(local_write(db(), account, rounds, document(account, "11", "21")));
    };
    std::thread a(writer, 0);
    std::thread b(writer, 1);
    a.join();
    b.join();
    std::multiset<std::string> got(answers.begin(), answers.end());
    EXPECT_EQ(got, (std::multiset<std::string>{"null", "error:STORAGE_BUSY"}));
}

TEST_F(StoreTest, KilledWriterLeavesAnIntactFileWithTheLastCommittedGeneration) {
    // An SQLite connection must not be carried across a fork, so none may be open in this process
    // when the child is made.
    db_.reset();
    // Creates the file and schema, then closes at once because the result is a temporary.
    ASSERT_TRUE(open_local_store(folder()).has_value());
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // A large body spreads each write over many pages, which makes it more likely that the kill
    // lands in the middle of one.
    const std::string padding(200'000, 'x');

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only by being killed or through `_exit`, which skips destructors and exit
    // handlers. Otherwise it would go on running the parent's tests and clean up the folder object
    // both processes hold.
    if (child == 0) {
        close(pipe_fds[0]);
        auto connection = open_local_store(folder());
        if (!connection)
            _exit(2);
        Database database(std::move(*connection));
        // Writes without end, each time expecting the generation it has just stored, until the
        // parent kills it.
        for (std::uint64_t g = 0;; ++g) {
            auto answer = local_write(
                database, account, g,
                document(account, "11", std::to_string(g + 1), "\"pad\":\"" + padding + "\""));
            if (!answer)
                _exit(3);
            const std::uint64_t committed = g + 1;
            // Reported only after the write was answered as successful, so every number in the
            // pipe stands for a committed generation.
            if (write(pipe_fds[1], &committed, sizeof committed) != sizeof committed)
                _exit(4);
        }
    }
    // While the parent held a write end itself, its reads would never see the end of the pipe
    // after the child is gone.
    close(pipe_fds[1]);
    std::uint64_t last = 0;
    std::uint64_t value = 0;
    // Lets 25 commits pass before the kill. If the child gives up early, the read ends and the
    // checks below fail instead of hanging.
    while (last < 25 && read(pipe_fds[0], &value, sizeof value) == sizeof value)
        last = value;
    // SIGKILL cannot be caught, so the child has no chance to finish a write or close the
    // database.
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells a child that was killed from one that had already left with code 2, 3 or 4.
    ASSERT_TRUE(WIFSIGNALED(status));
    // The child kept writing between the last read and the kill, so the reports still in the pipe
    // are collected to find the true last one.
    while (read(pipe_fds[0], &value, sizeof value) == sizeof value)
        last = value;
    close(pipe_fds[0]);
    ASSERT_GE(last, 25u);

    auto reopened = open_local_store(folder());
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(sql::read_text(*reopened, "PRAGMA integrity_check", std::nullopt).value(), "ok");
    // The child may have committed one more write than it managed to report.
    const auto stored = current_generation(*reopened, account).value().value();
    // With 25 as the last report, the file may hold 25, or 26 if the kill fell between the commit
    // and the report. Less would mean a committed write was lost.
    EXPECT_TRUE(stored == static_cast<std::int64_t>(last) ||
                stored == static_cast<std::int64_t>(last) + 1)
        << stored << " vs " << last;
    Database database(std::move(*reopened));
    auto body = local_read(database, account);
    ASSERT_TRUE(body.has_value());
    // The generation column and the body have to come from the same write, even after the kill.
    EXPECT_NE(body->text.find("\"generation\":" + std::to_string(stored)), std::string::npos);
}

}  // namespace
