// The inbox in the local store: the account check, load and save, adding entries under the
// limits and the retention rule, and the inbox commands with their order of checks.
#include <gtest/gtest.h>

#include "notifications/codes.hpp"
#include "notifications/notification_inbox.hpp"
#include "notifications/tests/fixtures.hpp"

namespace talvor::notifications {
namespace {

using testing::account_id;
using testing::FakeHost;
using testing::other_account;
using testing::uuid;

// The time is captured by value, so the clock stays usable after this call returns. An empty
// optional in its place would mean that no time can be given.
Clock fixed_clock(std::uint64_t ms) {
    return [ms] { return std::optional<std::uint64_t>(ms); };
}

// The creation time equals n, so a higher number is also a newer entry. Task ids start at 9000 to
// keep them apart from the entry ids.
Entry entry(unsigned n, bool read = false, std::string_view status = status_submitted) {
    return Entry{uuid(n), {uuid(9000 + n)}, {}, {}, 1, n, read, std::string(status), false};
}

// Carries no time, read flag or status: add_inbox_entry supplies those, and the entry starts
// unread with status "uncertain".
NewEntry new_entry(unsigned n) {
    return NewEntry{uuid(n), {uuid(9000 + n)}, {}, {}, 1, false};
}

std::vector<std::string> ids_of(const fw::Json& list) {
    std::vector<std::string> out;
    for (const auto& item : list)
        out.push_back(item.at("id").get<std::string>());
    return out;
}

class InboxStore : public testing::StoreFixture {
  protected:
    // Stores finished entries, which lets a test begin with read or failed ones that
    // add_inbox_entry could not create directly.
    void seed(const std::vector<Entry>& entries) {
        ASSERT_TRUE(save_inbox(connection(), account_id, Inbox{2, entries}).has_value());
    }
    // Returns the entries in stored order. A failed load marks the test as failed and gives an
    // empty list.
    std::vector<Entry> entries() {
        auto inbox = load_inbox(connection(), account_id);
        EXPECT_TRUE(inbox.has_value()) << inbox.error();
        return inbox ? inbox->entries : std::vector<Entry>{};
    }
    // The overloads turn an outcome into plain text, "ok" or the error code, so that a single
    // comparison checks both whether a call succeeded and why it did not.
    std::string error_of(const Outcome<>& outcome) { return outcome ? "ok" : outcome.error(); }
    template <class T>
    std::string error_of(const Outcome<T>& outcome) {
        return outcome ? "ok" : outcome.error();
    }
    std::string error_of(const fw::CommandResult& result) { return result ? "ok" : result.error(); }

    FakeHost host;
};

TEST_F(InboxStore, AccountMustBeTheSignedInIdentifier) {
    EXPECT_EQ(error_of(check_account(connection(), account_id)), "ok");

    std::string upper(account_id);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(error_of(check_account(connection(), upper)), codes::auth_required);
    EXPECT_EQ(error_of(check_account(connection(), other_account)), codes::auth_required);
    // The comparison is textual in both directions: once the upper-case form is signed in, it is
    // accepted and the lower-case one is refused.
    sign_in(upper);
    EXPECT_EQ(error_of(check_account(connection(), upper)), "ok");
    EXPECT_EQ(error_of(check_account(connection(), account_id)), codes::auth_required);

    // Each body is valid JSON without a usable userId: another kind of value, a missing member,
    // null, a number, or the name in the wrong letter case. All count as nobody being signed in,
    // not as a storage error, and load_inbox passes the same code on.
    for (const char* body : {"null", "[]", "\"x\"", "{}", "{\"userId\":null}", "{\"userId\":1}",
                             "{\"userid\":\"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b\"}"}) {
        put("account", body);
        EXPECT_EQ(error_of(check_account(connection(), account_id)), codes::auth_required) << body;
        EXPECT_EQ(error_of(load_inbox(connection(), account_id)), codes::auth_required) << body;
    }
    // A missing account row gets the same answer as an unusable one.
    remove("account");
    EXPECT_EQ(error_of(check_account(connection(), account_id)), codes::auth_required);
}

TEST_F(InboxStore, MalformedAccountIsRefusedBeforeAnyRead) {
    // Without the control table any read fails; the identifier check must come first.
    ASSERT_TRUE(store::sql::execute_batch(connection(), "DROP TABLE control").has_value());
    // Swapping positions 8 and 9 turns "0190a1b2-c3d4" into "0190a1b2c-3d4". Length and characters
    // stay the same, so only a check of the hyphen positions can catch it.
    std::string hyphen_moved(account_id);
    std::swap(hyphen_moved[8], hyphen_moved[9]);
    // In turn: one character short, one too many, a final g that is no hex digit, the moved
    // hyphen, and empty text.
    for (const std::string& bad :
         {std::string(account_id.substr(1)), std::string(account_id) + "a",
          std::string(account_id.substr(0, 35)) + "g", hyphen_moved, std::string()}) {
        EXPECT_EQ(error_of(check_account(connection(), bad)), codes::validation_failed) << bad;
        EXPECT_EQ(error_of(load_inbox(connection(), bad)), codes::validation_failed) << bad;
    }
    // A well-formed identifier gets past the check and runs into the missing table, which shows
    // that the refusals above came before any read.
    EXPECT_EQ(error_of(check_account(connection(), account_id)), codes::storage_unavailable);
}

TEST_F(InboxStore, LoadWithoutRowIsEmptyAndWritesNothing) {
    auto inbox = load_inbox(connection(), account_id);
    ASSERT_TRUE(inbox.has_value());
    // An absent row is read as a default Inbox, so callers need no separate case for an account
    // that has had no notifications.
    EXPECT_EQ(*inbox, Inbox{});
    EXPECT_FALSE(stored_inbox().has_value());
}

TEST_F(InboxStore, VersionOneLoadsAsTwoAndIsRewrittenOnlyBySave) {
    // The old document uses a positional entry, so saving it changes the form as well as the
    // version number.
    const std::string v1 = "{\"version\":1,\"entries\":[[\"" + uuid(1) + "\",[\"" + uuid(2) +
                           "\"],[],[],1,7,false,\"submitted\",false]]}";
    put(inbox_key(account_id), v1);
    auto inbox = load_inbox(connection(), account_id);
    ASSERT_TRUE(inbox.has_value());
    EXPECT_EQ(inbox->version, 2u);
    // The upgrade happens in memory only. Loading leaves the stored text as it was until something
    // calls save_inbox.
    EXPECT_EQ(stored_inbox(), v1);
    ASSERT_TRUE(save_inbox(connection(), account_id, *inbox).has_value());
    EXPECT_EQ(stored_inbox(), "{\"version\":2,\"entries\":[{\"id\":\"" + uuid(1) +
                                  "\",\"taskIds\":[\"" + uuid(2) +
                                  "\"],\"reminderEntryIds\":[],\"reminderOccurrences\":[],"
                                  "\"count\":1,\"createdAt\":7,\"read\":false,\"status\":"
                                  "\"submitted\",\"test\":false}]}");
}

TEST_F(InboxStore, StoredDocumentsAreJudgedWhole) {
    const auto doc = [](const std::string& version, const std::string& entry) {
        return "{\"version\":" + version + ",\"entries\":[" + entry + "]}";
    };
    // The count is fixed at 0, which a new entry may not have, so the accepted rows also show that
    // loading is more lenient than adding.
    const auto stored_entry = [](const std::string& id, const std::string& tasks,
                                 const std::string& reminders, const std::string& occurrences,
                                 const std::string& status) {
        return "{\"id\":\"" + id + "\",\"taskIds\":" + tasks +
               ",\"reminderEntryIds\":" + reminders + ",\"reminderOccurrences\":" + occurrences +
               ",\"count\":0,\"createdAt\":1,\"read\":false,\"status\":\"" + status +
               "\",\"test\":false}";
    };
    const std::string r = uuid(5);
    const std::string good = stored_entry(uuid(1), "[]", "[\"" + r + "\"]",
                                          "[[\"" + r + "\",\"2024-02-29\"]]", "uncertain");
    // 0xabc puts letters into the last digits; an identifier made of digits alone would not change
    // when upper-cased.
    std::string upper_id = uuid(0xabc);
    for (auto& c : upper_id)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        const char* name;
        std::string body;
        const char* expected;
    };
    // Form is judged before version: a plain version 3 is unsupported, but version 3 with an
    // unknown member is unreadable and answers storage_unavailable. Stored entries may repeat an
    // id, use upper-case ids and have no task ids, yet a single bad id, date or status refuses the
    // whole document.
    const std::vector<Case> cases{
        {"valid, count 0 and no task ids", doc("2", good), "ok"},
        {"two entries with one id", doc("2", good + "," + good), "ok"},
        {"upper-case ids",
         doc("2", stored_entry(upper_id, "[\"" + upper_id + "\"]", "[]", "[]", "failed")), "ok"},
        {"version 3", doc("3", good), codes::schema_unsupported},
        {"version 0", doc("0", good), codes::schema_unsupported},
        {"version 3 with an extra member", doc("3", good.substr(0, good.size() - 1) + ",\"x\":1}"),
         codes::storage_unavailable},
        {"version 2.0", doc("2.0", good), codes::storage_unavailable},
        {"version as text", doc("\"2\"", good), codes::storage_unavailable},
        {"negative version", doc("-2", good), codes::storage_unavailable},
        {"bad entry id", doc("2", stored_entry("x", "[]", "[]", "[]", "failed")),
         codes::storage_unavailable},
        {"bad task id", doc("2", stored_entry(uuid(1), "[\"x\"]", "[]", "[]", "failed")),
         codes::storage_unavailable},
        {"bad reminder id", doc("2", stored_entry(uuid(1), "[]", "[\"x\"]", "[]", "failed")),
         codes::storage_unavailable},
        {"bad due date",
         doc("2", stored_entry(uuid(1), "[]", "[\"" + r + "\"]", "[[\"" + r + "\",\"2023-02-29\"]]",
                               "failed")),
         codes::storage_unavailable},
        {"status in other case", doc("2", stored_entry(uuid(1), "[]", "[]", "[]", "Submitted")),
         codes::storage_unavailable},
    };
    for (const auto& c : cases) {
        put(inbox_key(account_id), c.body);
        EXPECT_EQ(error_of(load_inbox(connection(), account_id)), c.expected) << c.name;
        // A refused document must stay exactly as it was, so that a failed load does not destroy
        // it.
        EXPECT_EQ(stored_inbox(), c.body) << c.name;
    }
}

TEST_F(InboxStore, NewEntriesAreValidatedBeforeTheAccount) {
    remove("account");  // any read of the account would answer AUTH_REQUIRED
    // Every case starts from the same valid entry and changes one thing, so the refusal can be
    // traced to that change.
    const auto with = [](auto change) {
        NewEntry e = new_entry(1);
        change(e);
        return e;
    };
    const std::string r = uuid(7);
    const std::vector<std::pair<const char*, NewEntry>> refused{
        {"bad id", with([](NewEntry& e) { e.id = "nope"; })},
        {"count 0", with([](NewEntry& e) { e.count = 0; })},
        {"count 10001", with([](NewEntry& e) { e.count = 10'001; })},
        {"too many ids", with([](NewEntry& e) {
             // 6,000 and 4,001 ids make 10,001. The limit covers both lists together, as neither
             // list exceeds it alone.
             e.task_ids.assign(6'000, uuid(1));
             e.reminder_entry_ids.assign(4'001, uuid(2));
         })},
        {"bad task id", with([](NewEntry& e) { e.task_ids.push_back("x"); })},
        {"bad reminder id", with([](NewEntry& e) { e.reminder_entry_ids = {"x"}; })},
        {"occurrence of an unlisted entry", with([&](NewEntry& e) {
             // The entry lists no reminder ids, so the occurrence points at one that is not there,
             // although its date is real.
             e.reminder_occurrences = {{r, "2024-01-01"}};
         })},
        {"no ids", with([](NewEntry& e) { e.task_ids.clear(); })},
    };
    for (const auto& [name, e] : refused) {
        EXPECT_EQ(error_of(add_inbox_entry(connection(), account_id, e)), codes::validation_failed)
            << name;
    }
    // The unchanged entry passes validation and only then meets the missing account, which
    // confirms the order of the two checks.
    EXPECT_EQ(error_of(add_inbox_entry(connection(), account_id, new_entry(1))),
              codes::auth_required);
}

TEST_F(InboxStore, NewEntryLimitsAndTestEntries) {
    NewEntry most = new_entry(1);
    // Everything sits exactly on the limit: a count of 10,000, and 6,000 plus 4,000 ids.
    most.count = 10'000;
    most.task_ids.assign(6'000, uuid(2));  // duplicates are kept
    most.reminder_entry_ids.assign(4'000, uuid(3));
    // One occurrence is enough for an id that the list repeats 4,000 times.
    most.reminder_occurrences = {{uuid(3), "2000-02-29"}};
    EXPECT_EQ(error_of(add_inbox_entry(connection(), account_id, most, fixed_clock(99))), "ok");

    // Without any ids this would be refused as an ordinary entry; the final true marks it as a
    // test entry, which may have none.
    NewEntry test_entry{uuid(4), {}, {}, {}, 1, true};
    EXPECT_EQ(error_of(add_inbox_entry(connection(), account_id, test_entry, fixed_clock(100))),
              "ok");

    const auto stored = entries();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].task_ids.size(), 6'000u);
    EXPECT_EQ(stored[0].reminder_entry_ids.size(), 4'000u);
    EXPECT_EQ(stored[0].created_at, 99u);
    // The time comes from the clock passed in, and the status stays "uncertain" until
    // set_entry_status settles it.
    EXPECT_EQ(stored[1], (Entry{uuid(4), {}, {}, {}, 1, 100, false, "uncertain", true}));
}

TEST_F(InboxStore, ExistingIdOrClockBefore1970ChangesNothing) {
    // The existing entry is read and failed, and still blocks its id from being used again.
    seed({entry(1, true, status_failed)});
    const auto before = stored_inbox();
    EXPECT_EQ(error_of(add_inbox_entry(connection(), account_id, new_entry(1))),
              codes::notification_exists);
    // A clock without a value makes the addition fail; no substitute time is stored.
    const Clock before_1970 = [] { return std::optional<std::uint64_t>(); };
    EXPECT_EQ(error_of(add_inbox_entry(connection(), account_id, new_entry(2), before_1970)),
              codes::notification_failed);
    EXPECT_EQ(stored_inbox(), before);
}

TEST_F(InboxStore, RetentionKeepsUnreadAndTheNewestHundredOthers) {
    std::vector<Entry> seeded;
    // 1..20 unread, 21..170 read.
    for (unsigned n = 1; n <= 170; ++n)
        seeded.push_back(entry(n, n > 20));
    seed(seeded);
    // The 150 read entries exceed the budget of 100, so the 50 oldest, 21 to 70, are dropped. The
    // 20 unread ones and the new one do not count against it, which leaves 121 entries in their
    // old order.
    ASSERT_EQ(error_of(add_inbox_entry(connection(), account_id, new_entry(500))), "ok");

    std::vector<std::string> expected;
    for (unsigned n = 1; n <= 20; ++n)
        expected.push_back(uuid(n));
    for (unsigned n = 71; n <= 170; ++n)
        expected.push_back(uuid(n));
    expected.push_back(uuid(500));
    std::vector<std::string> kept;
    for (const auto& e : entries())
        kept.push_back(e.id);
    EXPECT_EQ(kept, expected);
}

TEST(Retention, BudgetOfAHundred) {
    // Read entries come first and are numbered from 0, so uuid(0) is the oldest; unread ones start
    // at 1000.
    const auto make = [](unsigned read_count, unsigned unread_count) {
        std::vector<Entry> out;
        for (unsigned n = 0; n < read_count; ++n)
            out.push_back(entry(n, true));
        for (unsigned n = 0; n < unread_count; ++n)
            out.push_back(entry(1000 + n));
        return out;
    };
    // Exactly 100 read entries fit the budget, and the unread one is not counted, so all 101 stay.
    auto hundred = make(100, 1);
    apply_retention(hundred);
    EXPECT_EQ(hundred.size(), 101u);

    // One read entry too many: uuid(0) goes, leaving 100 read and one unread.
    auto hundred_one = make(101, 1);
    apply_retention(hundred_one);
    ASSERT_EQ(hundred_one.size(), 101u);
    EXPECT_EQ(hundred_one.front().id, uuid(1));  // the oldest read entry went

    // There is no upper limit on unread entries.
    auto unread = make(0, 500);
    apply_retention(unread);
    EXPECT_EQ(unread.size(), 500u);

    // Failed entries take from the budget although they are not read.
    auto failed = make(100, 0);
    // With the failed entry, 101 entries draw on the budget, so uuid(0) is dropped. The unread
    // entry added last stays outside the budget, and 101 of 102 remain.
    failed.insert(failed.end(), entry(2000, false, status_failed));
    failed.push_back(entry(3000));
    apply_retention(failed);
    ASSERT_EQ(failed.size(), 101u);
    EXPECT_EQ(failed.front().id, uuid(1));
    EXPECT_EQ(failed.back().id, uuid(3000));
}

TEST_F(InboxStore, StatusAndUnreadCount) {
    seed({entry(1), entry(2, true), entry(3, false, status_failed),
          entry(4, false, status_uncertain),
          Entry{uuid(5), {}, {}, {}, 1, 5, false, "submitted", true}});
    // Read and failed entries are left out, while an uncertain one counts as unread.
    EXPECT_EQ(count_unread(connection(), account_id).value(), 3u);  // 1, 4 and the test entry

    // The flag picks the status: true stores "submitted", false stores "failed". An id that is not
    // in the inbox is an error here, unlike in the read and delete commands, which ignore it.
    EXPECT_EQ(error_of(set_entry_status(connection(), account_id, uuid(4), false)), "ok");
    EXPECT_EQ(error_of(set_entry_status(connection(), account_id, uuid(3), true)), "ok");
    EXPECT_EQ(error_of(set_entry_status(connection(), account_id, uuid(6), true)),
              codes::notification_missing);
    const auto stored = entries();
    EXPECT_EQ(stored[2].status, status_submitted);
    EXPECT_EQ(stored[3].status, status_failed);
    // The total is 3 again only because entry 4 dropped out as failed while entry 3 came in as
    // submitted.
    EXPECT_EQ(count_unread(connection(), account_id).value(), 3u);  // 1, 3 and the test entry
}

TEST_F(InboxStore, ListIsNewestFirstWithoutFailedEntries) {
    // Without a stored row the answer is an empty array, not null, so the receiver can always
    // iterate over it.
    EXPECT_EQ(notification_list(db(), account_id).value(), fw::Json::array());
    seed({entry(1, true), entry(2, false, status_failed), entry(3)});
    const auto list = notification_list(db(), account_id);
    ASSERT_TRUE(list.has_value());
    // Stored as 1, 2, 3 and answered as 3, 1: the order is reversed and the failed entry is left
    // out.
    EXPECT_EQ(ids_of(*list), (std::vector<std::string>{uuid(3), uuid(1)}));
    EXPECT_EQ((*list)[0], entry_json(entry(3)));
    EXPECT_EQ(error_of(notification_list(db(), other_account)), codes::auth_required);
    EXPECT_EQ(error_of(notification_list(db(), "x")), codes::validation_failed);
}

TEST_F(InboxStore, ReadMarksByExactIdAndRedrawsTheBadge) {
    std::string upper = uuid(0xa);
    seed({entry(1), entry(2), entry(0xa), entry(3, false, status_failed)});
    // Position 35 is the last character, the a of uuid(0xa). The changed id is still well formed
    // and passes validation, but matches no stored entry.
    upper[35] = 'A';
    // uuid(77) is not stored and is passed over without an error.
    ASSERT_TRUE(notification_read(host, db(), account_id, {uuid(1), upper, uuid(3), uuid(77)}));
    const auto stored = entries();
    EXPECT_TRUE(stored[0].read);
    EXPECT_FALSE(stored[1].read);
    EXPECT_FALSE(stored[2].read);  // differs only in letter case
    EXPECT_TRUE(stored[3].read);   // failed entries are marked too
    // Entries 2 and 0xa are still unread. Entry 3 would not be counted in either case, as it has
    // failed.
    EXPECT_EQ(host.tooltip, "Talvor \u00b7 2 unread notifications");

    // No ids: saved unchanged, badge redrawn.
    host.tooltip.reset();
    ASSERT_TRUE(notification_read(host, db(), account_id, {}));
    EXPECT_EQ(host.tooltip, "Talvor \u00b7 2 unread notifications");
}

TEST_F(InboxStore, ReadChecksIdsBeforeTheAccountAndStoresAnEmptyInbox) {
    // The account is wrong in both calls. The malformed id is reported first, and only a
    // well-formed one gets as far as the account check.
    EXPECT_EQ(error_of(notification_read(host, db(), other_account, {"bad"})),
              codes::validation_failed);
    EXPECT_EQ(error_of(notification_read(host, db(), other_account, {uuid(1)})),
              codes::auth_required);
    // Neither refused call may touch the badge.
    EXPECT_FALSE(host.tooltip.has_value());

    // Success answers JSON null. The inbox is saved even though there was no row and nothing to
    // mark, so an empty document now exists.
    EXPECT_EQ(notification_read(host, db(), account_id, {uuid(1)}).value(), nullptr);
    EXPECT_EQ(stored_inbox(), "{\"version\":2,\"entries\":[]}");
    // With nothing unread the tooltip is the bare name, without a count.
    EXPECT_EQ(host.tooltip, "Talvor");

    // For this command a badge that cannot be drawn is an error, whereas notification_delete
    // tolerates it.
    host.failing.insert("set_tray_icon");
    EXPECT_EQ(error_of(notification_read(host, db(), account_id, {})), codes::notification_failed);
}

TEST_F(InboxStore, DeleteAnswersWhatRemainsNewestFirst) {
    seed({entry(1), entry(2), entry(3), entry(4, false, status_failed)});
    host.failing.insert("set_overlay");  // a badge failure does not fail the deletion
    auto left = notification_delete(host, db(), account_id, {uuid(2), uuid(99)});
    ASSERT_TRUE(left.has_value()) << left.error();
    // The failed entry 4 is missing from the answer but still counts among the three stored
    // entries checked next.
    EXPECT_EQ(ids_of(*left), (std::vector<std::string>{uuid(3), uuid(1)}));
    EXPECT_EQ(entries().size(), 3u);  // the failed entry stays stored
    // The tooltip is updated although the overlay was refused, and it counts entries 1 and 3 only.
    EXPECT_EQ(host.tooltip, "Talvor \u00b7 2 unread notifications");
}

TEST_F(InboxStore, DeleteLimitAndValidation) {
    seed({entry(1)});
    const auto before = stored_inbox();
    // Ten thousand copies of an id that is not stored: the limit applies to the ids as given,
    // repeats included, and this is the largest list allowed.
    std::vector<std::string> ids(10'000, uuid(5));
    EXPECT_TRUE(notification_delete(host, db(), account_id, ids).has_value());
    // The added id does exist, so if the first 10,000 were processed and the rest cut off, or the
    // limit ignored, the outcome would differ: the list is refused whole and entry 1 stays.
    ids.push_back(uuid(1));
    EXPECT_EQ(error_of(notification_delete(host, db(), account_id, ids)), codes::validation_failed);
    // As with reading, a malformed id is reported ahead of the wrong account.
    EXPECT_EQ(error_of(notification_delete(host, db(), other_account, {"x"})),
              codes::validation_failed);
    EXPECT_EQ(stored_inbox(), before);
}

TEST_F(InboxStore, RefreshBadge) {
    seed({entry(1), entry(2)});
    remove("account");
    // No account given means a badge without a count, and this works with nobody signed in. Naming
    // an account brings the sign-in check back.
    EXPECT_EQ(notification_refresh_badge(host, db(), std::nullopt).value(), nullptr);
    EXPECT_EQ(host.tooltip, "Talvor");
    EXPECT_EQ(error_of(notification_refresh_badge(host, db(), std::string(account_id))),
              codes::auth_required);
    sign_in(account_id);
    EXPECT_EQ(notification_refresh_badge(host, db(), std::string(account_id)).value(), nullptr);
    EXPECT_EQ(host.tooltip, "Talvor \u00b7 2 unread notifications");
    // Redrawing the badge is this command's whole purpose, so a refused tooltip is reported as an
    // error.
    host.failing.insert("set_tray_tooltip");
    EXPECT_EQ(error_of(notification_refresh_badge(host, db(), std::nullopt)),
              codes::notification_failed);
}

TEST_F(InboxStore, ClearRemovesEvenAnUnreadableRecord) {
    // load_inbox would refuse version 9. Clearing has to work without reading the document, or an
    // account with such a record could never get rid of it.
    put(inbox_key(account_id), "{\"version\":9,\"entries\":[]}");
    EXPECT_EQ(notification_clear(host, db(), account_id).value(), nullptr);
    EXPECT_FALSE(stored_inbox().has_value());
    EXPECT_EQ(host.withdrawn, 1);
    EXPECT_EQ(host.tooltip, "Talvor");
    // No row is no failure.
    EXPECT_EQ(notification_clear(host, db(), account_id).value(), nullptr);
    // Although the record itself is not examined, the account must still be well formed and signed
    // in.
    EXPECT_EQ(error_of(notification_clear(host, db(), other_account)), codes::auth_required);
    EXPECT_EQ(error_of(notification_clear(host, db(), "x")), codes::validation_failed);
}

TEST_F(InboxStore, ClearWithdrawsToastsEvenWhenTheBadgeFails) {
    seed({entry(1)});
    host.failing.insert("set_tray_icon");
    // The error is reported, but the row is gone and the toasts are withdrawn all the same; a
    // failed badge must not cut the clearing short.
    EXPECT_EQ(error_of(notification_clear(host, db(), account_id)), codes::notification_failed);
    EXPECT_FALSE(stored_inbox().has_value());
    EXPECT_EQ(host.withdrawn, 1);

    // The assignment replaces the whole set, so the tray icon works again and the withdrawal is
    // the only step that fails.
    host.failing = {"withdraw_toasts"};
    EXPECT_EQ(error_of(notification_clear(host, db(), account_id)), codes::notification_failed);
}

TEST_F(InboxStore, PoisonedLockIsStorageUnavailable) {
    seed({entry(1)});
    // From here on the commands cannot obtain the lock. The malformed id "bad" also answers
    // storage_unavailable, so the lock is taken before ids are validated, and even the refresh
    // without an account needs it.
    db().poison();
    EXPECT_EQ(error_of(notification_list(db(), account_id)), codes::storage_unavailable);
    EXPECT_EQ(error_of(notification_read(host, db(), account_id, {"bad"})),
              codes::storage_unavailable);
    EXPECT_EQ(error_of(notification_delete(host, db(), account_id, {})),
              codes::storage_unavailable);
    EXPECT_EQ(error_of(notification_refresh_badge(host, db(), std::nullopt)),
              codes::storage_unavailable);
    EXPECT_EQ(error_of(notification_clear(host, db(), account_id)), codes::storage_unavailable);
    // Tray, overlay and withdrawal calls are logged even when they fail, so an empty log means
    // that none was attempted.
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace talvor::notifications
