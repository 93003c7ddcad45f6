// Note drafts: the revision rule and its tombstone exception, the value checks at their limits,
// key and account rules, records the drafts did not write, the poisoned lock and racing writers.
#include <gtest/gtest.h>

#include <barrier>
#include <limits>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "store/drafts.hpp"
#include "store/local_store.hpp"
#include "store/tests/test_folder.hpp"

namespace fs = std::filesystem;
using namespace talvor;
using namespace talvor::store;
using fw::Json;
using talvor::store::testing::TestFolder;

namespace {

// The account that `change` and `get` use when a test names none. It satisfies the account rules
// tested further down: at most 100 characters and no separator.
constexpr std::string_view account = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
constexpr std::string_view updated_at = "2026-03-01T10:00:00.000Z";

// Builds a value with the four members a draft must have, content first and title second.
// ValueChecksAtTheirLimits removes each of them in turn and expects a refusal, so dropping one
// here would break nearly every test.
Json draft_value(std::string content = "text", std::string title = "Title") {
    return Json{{"content", std::move(content)},
                {"title", std::move(title)},
                {"starred", false},
                {"tagIds", Json::array()}};
}

// The result is `piece.size() * times` bytes long, which differs from its UTF-16 length once the
// piece is not ASCII.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The answer as the interface sees it: the record, null, or "error:CODE".
Json parsed(const StoreAnswer& answer) {
    // Folding the error into a string lets one EXPECT_EQ cover success and failure. It cannot be
    // mistaken for a draft, because a draft answer is an object or null.
    if (!answer)
        return Json("error:" + answer.error());
    return Json::parse(answer->text);
}

// Each test gets its own folder and opens the store in it on first use. `change` and `get` go
// through the public draft functions, so a test sees the answers a caller would see.
class DraftsTest : public ::testing::Test {
  protected:
    fs::path folder() const { return temp_.path() / "data" / "com.talvor.desktop"; }

    // The first call opens the store and later calls return the same Database, so a lock poisoned
    // in a test stays poisoned until that test ends.
    Database& db() {
        if (!db_) {
            auto connection = open_local_store(folder());
            EXPECT_TRUE(connection.has_value());
            db_ = std::make_unique<Database>(std::move(*connection));
        }
        return *db_;
    }

    // An empty `value` and a JSON null are different arguments here, yet both ask for a deletion.
    // The trailing defaults let a test name just the argument it is about.
    Json change(std::string_view key, std::uint64_t expected, std::optional<Json> value,
                std::optional<std::int64_t> base = std::nullopt, std::string_view at = updated_at,
                std::string_view acct = account) {
        return parsed(draft_change(db(), acct, key, expected, value, base, at));
    }
    Json get(std::string_view key, std::string_view acct = account) {
        return parsed(draft_get(db(), acct, key));
    }

    // Declared before `db_` because members are destroyed in reverse order: the connection is
    // closed before the folder object goes.
    TestFolder temp_;
    std::unique_ptr<Database> db_;
};

// The steps share one database and run in order, so each relies on the revision the earlier ones
// left. For note-1 the revision runs 1, 2, 3 for the delete, then 4.
TEST_F(DraftsTest, RevisionRuleWithItsTombstoneException) {
    struct Step {
        std::string key;
        std::uint64_t expected;
        std::optional<Json> value;
        // The answered revision, or the error code.
        std::variant<std::int64_t, std::string> answer;
    };
    // Three different contents, so a comparison shows which of the writes is the one stored.
    const Json v1 = draft_value("first"), v2 = draft_value("second"), v3 = draft_value("third");
    // The seventh step is the exception: expected 0 does not match the stored 3, but a tombstone
    // accepts it. The new draft gets revision 4 rather than 1, so numbering continues across a
    // delete and a writer still holding an older revision cannot match by accident.
    const std::vector<Step> steps = {
        {"note-1", 0, v1, 1},                 // a new key needs no revision
        {"note-1", 0, v2, "DRAFT_CONFLICT"},  // a live draft is never overwritten blindly
        {"note-1", 2, v2, "DRAFT_CONFLICT"},  // nor from a revision it never had
        {"note-1", 1, v2, 2},
        {"note-1", 1, std::nullopt, "DRAFT_CONFLICT"},  // a stale delete
        {"note-1", 2, std::nullopt, 3},                 // the delete leaves a tombstone
        {"note-1", 0, v3, 4},                           // a new draft over the tombstone
        {"note-2", 0, std::nullopt, 1},                 // deleting a draft that never existed
        {"note-2", 0, std::nullopt, "DRAFT_CONFLICT"},  // the tombstone now has revision 1
        {"note-2", 1, Json(nullptr), 2},                // a null value deletes like a missing one
        {"note-3", 5, v1, "DRAFT_CONFLICT"},            // no record counts as revision 0
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        // Read before the change, so that a refused step can be shown to have left the record as
        // it was.
        const Json before = get(step.key);
        const Json answer = change(step.key, step.expected, step.value);
        if (const auto* code = std::get_if<std::string>(&step.answer)) {
            EXPECT_EQ(answer, Json("error:" + *code)) << "step " << i;
            EXPECT_EQ(get(step.key), before) << "step " << i << ": a refused change wrote";
            // A refusal is a plain string, and the checks below need an object with members.
            continue;
        }
        ASSERT_TRUE(answer.is_object()) << "step " << i << ": " << answer;
        EXPECT_EQ(answer["revision"], std::get<std::int64_t>(step.answer)) << "step " << i;
        // Both spellings of a deletion must give the same result: a null value in the answer and
        // null from the next read.
        const bool deleted = !step.value || step.value->is_null();
        EXPECT_EQ(answer["value"], deleted ? Json(nullptr) : *step.value) << "step " << i;
        // draft_get answers the live record and nothing for a tombstone.
        EXPECT_EQ(get(step.key), deleted ? Json(nullptr) : answer) << "step " << i;
    }
}

// Only the four known members are checked. Odd tag items, an additional member, a negative base
// revision and a text that is no date must all come back unaltered.
TEST_F(DraftsTest, RecordKeepsWhatTheInterfaceSent) {
    Json value = draft_value("body", "Über 😀");
    value["tagIds"] = Json::array({1, "x", nullptr});  // items are not checked
    value["extra"] = Json{{"nested", Json::array({1.5, true})}};
    const Json record = change("document-new", 0, value, -42, "not a date at all");
    ASSERT_TRUE(record.is_object()) << record;
    EXPECT_EQ(record, (Json{{"key", "document-new"},
                            {"revision", 1},
                            {"baseRevision", -42},
                            {"updatedAt", "not a date at all"},
                            {"value", value}}));
    EXPECT_EQ(get("document-new"), record);

    // The base revision belongs to a single change. Leaving it out stores null and does not carry
    // over the -42 from revision 1.
    const Json without_base = change("document-new", 1, value);
    EXPECT_EQ(without_base["baseRevision"], Json(nullptr));
}

// Limits on text are counted in UTF-16 units, not in bytes or code points. The 5,000 four-byte
// characters make exactly 10,000 units and pass; one more letter makes 10,001 and fails.
TEST_F(DraftsTest, ValueChecksAtTheirLimits) {
    const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    const std::string two_byte = "\xC3\xA9";        // é, one unit
    // Replaces one member of an otherwise valid value, so a refusal can only come from that
    // member.
    auto with = [](const std::string& member, Json member_value) {
        Json value = draft_value();
        value[member] = std::move(member_value);
        return value;
    };
    auto without = [](const std::string& member) {
        Json value = draft_value();
        value.erase(member);
        return value;
    };
    struct Case {
        std::string key;
        Json value;
        bool accepted;
    };
    // A key starting with `document-` may hold 100,000 units of content, other keys 10,000.
    // `documents-1` lacks the hyphen in the right place and gets the smaller limit. A title may
    // hold 120 units under either kind of key, which is 60 of the astral characters.
    const std::vector<Case> cases = {
        {"note", draft_value(std::string(10'000, 'a')), true},
        {"note", draft_value(std::string(10'001, 'a')), false},
        {"note", draft_value(repeat(astral, 5'000)), true},  // 10,000 units in 20,000 bytes
        {"note", draft_value(repeat(astral, 5'000) + "a"), false},
        {"note", draft_value(repeat(two_byte, 10'000)), true},
        {"note", draft_value(std::string(100'000, 'a')), false},
        {"document-1", draft_value(std::string(100'000, 'a')), true},
        {"document-1", draft_value(std::string(100'001, 'a')), false},
        {"documents-1", draft_value(std::string(10'001, 'a')), false},
        {"note", draft_value("", std::string(120, 't')), true},
        {"note", draft_value("", std::string(121, 't')), false},
        {"note", draft_value("", repeat(astral, 60)), true},
        {"note", draft_value("", repeat(astral, 60) + "t"), false},
        {"note", with("starred", "true"), false},
        {"note", with("starred", 1), false},
        {"note", with("content", 5), false},
        {"note", with("title", nullptr), false},
        {"note", with("tagIds", Json::object()), false},
        {"note", with("tagIds", Json::array({1, 2})), true},
        {"note", without("content"), false},
        {"note", without("title"), false},
        {"note", without("starred"), false},
        {"note", without("tagIds"), false},
        {"note", Json("just text"), false},
        {"note", Json::array({draft_value()}), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The index makes each key new, for example `document-1-6`, so expected revision 0 fits.
        // With a shared key, an accepted case would leave a live draft and later ones would
        // conflict. The suffix keeps the prefix that selects the limit.
        const std::string key = c.key + "-" + std::to_string(i);
        const Json answer = change(key, 0, c.value);
        if (c.accepted) {
            // Cut to 80 bytes, since an accepted answer can carry 100,000 characters.
            EXPECT_TRUE(answer.is_object()) << "case " << i << ": " << answer.dump().substr(0, 80);
        } else {
            EXPECT_EQ(answer, Json("error:VALIDATION_FAILED")) << "case " << i;
            EXPECT_EQ(get(key), Json(nullptr)) << "case " << i;
        }
    }
}

TEST_F(DraftsTest, WholeValueIsLimitedToHalfAMegabyteOfCompactJson) {
    // The padding sits in a member of its own, so the content stays well inside its limit.
    auto padded = [](std::size_t total) {
        // Measures the value with empty padding first, quotes and member name included, then adds
        // one unescaped ASCII byte for each one lacking. `total` must not be below `base`, or the
        // unsigned subtraction would wrap.
        Json value = draft_value("short");
        value["padding"] = "";
        const std::size_t base = value.dump().size();
        value["padding"] = std::string(total - base, 'p');
        EXPECT_EQ(value.dump().size(), total);
        return value;
    };
    EXPECT_TRUE(change("note-a", 0, padded(500'000)).is_object());
    EXPECT_EQ(change("note-b", 0, padded(500'001)), Json("error:VALIDATION_FAILED"));
}

// Keys are 1 to 120 ASCII letters, digits or hyphens, and accounts 1 to 100 characters. The colon
// matters most: it separates the parts of the control key, so an account or key holding one could
// make two different pairs share a record.
TEST_F(DraftsTest, KeyAndAccountRules) {
    struct Case {
        std::string account;
        std::string key;
        bool accepted;
    };
    const std::string acct(account);
    const std::vector<Case> cases = {
        {acct, std::string(120, 'k'), true},
        {acct, "AZaz09-", true},
        {std::string(100, 'a'), "k", true},
        {acct, std::string(121, 'k'), false},
        {acct, "", false},
        {acct, "note_1", false},
        {acct, "note 1", false},
        {acct, "note.1", false},
        {acct, "note:1", false},
        {acct, "n\xC3\xA9", false},
        {acct, "../x", false},
        {std::string(101, 'a'), "k", false},
        {"", "k", false},
        {"acc:ount", "k", false},
        {"acc%", "k", false},
    };
    for (const auto& c : cases) {
        const Json changed = change(c.key, 0, draft_value(), std::nullopt, updated_at, c.account);
        // The read applies the same rules as the change: a bad key is an error there, not a null
        // that would look like a missing draft.
        const Json read = get(c.key, c.account);
        if (c.accepted) {
            EXPECT_TRUE(changed.is_object()) << c.account << " / " << c.key;
            EXPECT_EQ(read, changed) << c.account << " / " << c.key;
        } else {
            EXPECT_EQ(changed, Json("error:VALIDATION_FAILED")) << c.account << " / " << c.key;
            EXPECT_EQ(read, Json("error:VALIDATION_FAILED")) << c.account << " / " << c.key;
        }
    }
    // This is the layout that RecordsTheDraftsDidNotWrite builds by hand and that erasing an
    // account finds by its prefix.
    EXPECT_EQ(draft_control_key("a-1", "note-2").value(), "note-draft:a-1:note-2");
}

TEST_F(DraftsTest, UpdatedAtAndExpectedLimits) {
    EXPECT_TRUE(change("n1", 0, draft_value(), std::nullopt, std::string(40, 'x')).is_object());
    EXPECT_EQ(change("n2", 0, draft_value(), std::nullopt, std::string(41, 'x')),
              Json("error:VALIDATION_FAILED"));
    // Bytes, not characters: 20 two-byte characters are 40 bytes, 21 are 42.
    EXPECT_TRUE(change("n3", 0, draft_value(), std::nullopt, repeat("\xC3\xA9", 20)).is_object());
    EXPECT_EQ(change("n4", 0, draft_value(), std::nullopt, repeat("\xC3\xA9", 21)),
              Json("error:VALIDATION_FAILED"));

    // Revisions are stored as signed 64-bit integers. The largest one is a legal expectation that
    // merely fails to match revision 0, hence a conflict; one above it can never be stored and is
    // refused as invalid.
    constexpr auto i64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(change("n5", i64_max, draft_value()), Json("error:DRAFT_CONFLICT"));
    EXPECT_EQ(change("n5", i64_max + 1, draft_value()), Json("error:VALIDATION_FAILED"));
    // Validation comes before any read: even a deletion with a bad key touches nothing.
    EXPECT_EQ(change("bad key", i64_max + 1, std::nullopt), Json("error:VALIDATION_FAILED"));
}

TEST_F(DraftsTest, RecordsTheDraftsDidNotWrite) {
    const std::string key_prefix = "note-draft:" + std::string(account) + ":";
    // Writes through the control records, past all draft checks, to plant bodies `draft_change`
    // would not produce.
    auto store = [&](const std::string& key, const std::string& body) {
        ASSERT_TRUE(control_set(db(), key_prefix + key, body).has_value());
    };
    const std::string live = draft_value().dump();

    // A revision that is not an integer in range counts as 0.
    store("text-rev", R"({"revision":"7","value":)" + live + "}");
    // The text "7" is not taken as the number 7, so expecting 7 conflicts. Expecting 0 matches,
    // and the next revision is 0 + 1.
    EXPECT_EQ(change("text-rev", 7, draft_value()), Json("error:DRAFT_CONFLICT"));
    EXPECT_EQ(change("text-rev", 0, draft_value())["revision"], 1);

    // One more than the largest signed 64-bit integer, so it is out of range and counts as 0.
    store("big-rev", R"({"revision":9223372036854775808,"value":)" + live + "}");
    EXPECT_EQ(change("big-rev", 0, draft_value())["revision"], 1);

    store("frac-rev", R"({"revision":3.0,"value":null})");
    // The null value makes this a tombstone, which accepts 0 whatever its revision. The answer 1
    // instead of 4 is what shows that 3.0 was not read as 3.
    EXPECT_EQ(change("frac-rev", 0, std::nullopt)["revision"], 1);

    // A body that is not an object has no live value: read as nothing, written over freely.
    store("scalar", "42");
    EXPECT_EQ(get("scalar"), Json(nullptr));
    EXPECT_EQ(change("scalar", 0, draft_value())["revision"], 1);

    // The revision cannot pass the largest stored integer; the record stays as it was.
    store("top", R"({"revision":9223372036854775807,"value":)" + live + "}");
    // The expectation matches, but the next revision would overflow, so the change fails instead
    // of wrapping to a negative number.
    EXPECT_EQ(change("top", 9223372036854775807ULL, draft_value("next")),
              Json("error:STORAGE_UNAVAILABLE"));
    EXPECT_EQ(get("top")["revision"], std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(get("top")["value"], draft_value());
}

TEST_F(DraftsTest, EraseOfTheAccountStartsItsKeysAgain) {
    ASSERT_TRUE(change("note", 0, draft_value()).is_object());
    ASSERT_TRUE(change("note", 1, draft_value()).is_object());
    ASSERT_TRUE(local_erase(db(), account).has_value());
    EXPECT_EQ(get("note"), Json(nullptr));
    // Revision 1 shows that the record itself is gone. A tombstone left by the erase would also
    // accept 0, but would answer 3.
    EXPECT_EQ(change("note", 0, draft_value())["revision"], 1);
}

TEST_F(DraftsTest, PoisonedLockAnswersStorageUnavailable) {
    ASSERT_TRUE(change("note", 0, draft_value()).is_object());
    db().poison();
    EXPECT_EQ(get("note"), Json("error:STORAGE_UNAVAILABLE"));
    EXPECT_EQ(change("note", 1, draft_value()), Json("error:STORAGE_UNAVAILABLE"));
    // Even an invalid call: the lock comes first.
    EXPECT_EQ(change("bad key", 1, draft_value()), Json("error:STORAGE_UNAVAILABLE"));
}

// Two writers that read the same revision cannot both win, whether they share the connection
// (two commands) or hold one each on the same file (two processes).
TEST_F(DraftsTest, RacingChangesWithTheSameExpectedOneWins) {
    ASSERT_TRUE(change("race", 0, draft_value()).is_object());
    auto other_connection = open_local_store(folder());
    ASSERT_TRUE(other_connection.has_value());
    Database other(std::move(*other_connection));

    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        // First both threads share one Database, then each has its own on the same file. Both
        // pairings run in every round.
        for (Database* second : {&db(), &other}) {
            // Read anew for each pair, because every race raises the revision by exactly one.
            const auto expected = static_cast<std::uint64_t>(get("race")["revision"].get<int>());
            std::barrier start(2);
            // The prefilled error makes a writer that never ran fail the DRAFT_CONFLICT check
            // below instead of passing as the loser.
            std::vector<StoreAnswer> answers(2, std::unexpected(std::string("not run")));
            std::vector<std::thread> writers;
            for (int i = 0; i < 2; ++i) {
                Database* target = i == 0 ? &db() : second;
                // `target` and `i` are copied because they change or end with the loop while the
                // thread runs. The rest may be captured by reference, since the threads are joined
                // before it goes out of scope.
                writers.emplace_back([&, target, i] {
                    start.arrive_and_wait();
                    answers[i] = draft_change(*target, account, "race", expected,
                                              draft_value("writer " + std::to_string(i)),
                                              std::nullopt, updated_at);
                });
            }
            for (auto& writer : writers)
                writer.join();
            const int won = (answers[0] ? 1 : 0) + (answers[1] ? 1 : 0);
            // Must stop the test on failure: with two winners, `loser` would hold a value and
            // asking it for an error would be undefined.
            ASSERT_EQ(won, 1) << "round " << round;
            const auto& loser = answers[0] ? answers[1] : answers[0];
            EXPECT_EQ(loser.error(), "DRAFT_CONFLICT");
            EXPECT_EQ(get("race")["revision"], expected + 1);
        }
    }
}

}  // namespace
