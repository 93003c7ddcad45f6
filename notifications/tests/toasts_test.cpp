// Toasts: the fixed texts, the order in which a request's faults are reported, the inbox entry
// recorded before the toast is shown, and the allowed and settings commands.
#include <gtest/gtest.h>

#include "notifications/codes.hpp"
#include "notifications/tests/fixtures.hpp"
#include "notifications/toasts.hpp"

namespace talvor::notifications {
namespace {

using testing::account_id;
using testing::FakeHost;
using testing::other_account;
using testing::uuid;

// Pins the wording from build_toast on its own first, then drives the show path and the small
// commands against a fixture's store and a fake host. Most of the later tests go through show(),
// which folds the answer into one string: "null" for a toast that was shown, otherwise the error
// code. They then compare what the host received with what the inbox holds. The host's switches
// and the activation flag are shared by the helpers and changed freely, so a test that runs
// several scenarios has to put them back itself.
TEST(ToastTexts, ChosenByKindAndCount) {
    const std::vector<std::string> reminders{uuid(1), uuid(2)};
    struct Case {
        bool summary;
        std::uint32_t count;
        std::vector<std::string> reminder_ids;
        fw::Toast expected;
    };
    const std::string arg = "notification:" + uuid(9);
    // Expected values read title, body, button, argument. The 70'000 row shows that the count is
    // ignored for a test toast, even above the summary limit. Both reminder rows with counts 1 and
    // 2 pass the same two ids, so the wording must follow the count and not the number of ids.
    const std::vector<Case> cases{
        {false,
         0,
         {},
         {"Talvor notification test",
          "This is a test notification. Open Talvor to return to the app.", "Open Talvor", arg}},
        {false,
         70'000,
         {},
         {"Talvor notification test",
          "This is a test notification. Open Talvor to return to the app.", "Open Talvor", arg}},
        {true,
         1,
         reminders,
         {"Talvor reminder", "You have a reminder due. Open Talvor to view the reminder.",
          "Open reminder", arg}},
        {true,
         2,
         reminders,
         {"Talvor reminders", "2 reminders due. Open Talvor to view your reminders.",
          "View reminders", arg}},
        {true,
         10'000,
         reminders,
         {"Talvor reminders", "10000 reminders due. Open Talvor to view your reminders.",
          "View reminders", arg}},
        {true,
         1,
         {},
         {"Talvor tasks", "1 task to review. Open Talvor to view your tasks.", "View tasks", arg}},
        {true,
         3,
         {},
         {"Talvor tasks", "3 tasks to review. Open Talvor to view your tasks.", "View tasks", arg}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_toast(c.summary, c.count, c.reminder_ids, uuid(9)), c.expected)
            << c.summary << " " << c.count;
    }
    // These lie just outside the accepted range of 1 to 10'000. Both are tried with and without
    // reminders because the range applies before the wording is chosen.
    for (std::uint32_t count : {0u, 10'001u}) {
        EXPECT_EQ(build_toast(true, count, reminders, uuid(9)).error(), codes::validation_failed);
        EXPECT_EQ(build_toast(true, count, {}, uuid(9)).error(), codes::validation_failed);
    }
    // A test toast ignores its count, so the malformed id is the only thing here that can be
    // refused.
    EXPECT_EQ(build_toast(false, 1, {}, "not-an-id").error(), codes::validation_failed);

    // Upper-case hex digits are accepted and reach the argument unchanged, not lowered.
    const std::string upper = "0190A1B2-C3D4-7E5F-8A9B-0C1D2E3F4A5B";
    EXPECT_EQ(build_toast(false, 0, {}, upper)->argument, "notification:" + upper);
}

// Looks at the stored record at the moment the toast is handed over, through a second
// connection (the command holds the store's own).
class PeekingHost : public FakeHost {
  public:
    // Must name the database file the fixture's store uses; with another path the peek finds
    // nothing.
    std::filesystem::path file;
    // Stays empty when the file cannot be opened or holds no record, so a test has to check it
    // before reading it.
    std::optional<std::string> seen_at_show;

    // A separate SQLite connection sees only committed data, so a body found here proves that the
    // entry was committed before the toast was handed over. The base call comes last and still
    // supplies the usual recording and arranged failures.
    fw::PortResult<std::string> show_toast(const fw::Toast& toast) override {
        auto peer = store::sql::Connection::open(file, SQLITE_OPEN_READONLY);
        if (peer) {
            auto body = store::sql::read_text(*peer, "SELECT body FROM control WHERE key=?",
                                              inbox_key(account_id));
            // The outer layer is empty when the read failed, the inner one when there is no such
            // row.
            if (body && *body)
                seen_at_show = **body;
        }
        return FakeHost::show_toast(toast);
    }
};

class Toasts : public testing::StoreFixture {
  protected:
    // Starts with the activator registered, so a test meets that refusal only when it asks for it.
    void SetUp() override {
        StoreFixture::SetUp();
        activation.registered() = true;
        host.file = temp_.path() / "store" / "talvor.sqlite3";
    }

    // The id is always uuid(1), so two summaries in one test count as the same notification and
    // the second is refused once the first is stored.
    ToastRequest summary(std::uint32_t count, std::vector<std::string> tasks,
                         std::vector<std::string> reminders = {},
                         std::vector<ReminderOccurrence> occurrences = {}) {
        return ToastRequest{true,
                            count,
                            std::string(account_id),
                            uuid(1),
                            std::move(tasks),
                            std::move(reminders),
                            std::move(occurrences)};
    }
    ToastRequest test_toast(std::string id = uuid(1)) {
        return ToastRequest{false, 0, std::string(account_id), std::move(id), {}, {}, {}};
    }
    // A JSON null dumps as "null" and an error yields its code, so one string comparison covers
    // both outcomes. The clock is fixed at 1234, the time that the expected entries carry.
    std::string show(const ToastRequest& request) {
        auto result = show_toast(host, &activation, &db(), request,
                                 [] { return std::optional<std::uint64_t>(1234); });
        return result ? result->dump() : result.error();
    }
    // A failed load also gives an empty list, so emptiness alone does not prove that nothing was
    // stored; the tests that need this ask stored_inbox() instead.
    std::vector<Entry> entries() {
        auto inbox = load_inbox(connection(), account_id);
        return inbox ? inbox->entries : std::vector<Entry>{};
    }

    PeekingHost host;
    ActivationState activation;
};

TEST_F(Toasts, SummaryIsRecordedUncertainThenSubmittedAndCounted) {
    const std::vector<std::string> reminders{uuid(2), uuid(3)};
    // The count is not compared with the ids or occurrences.
    EXPECT_EQ(show(summary(1, {}, reminders, {{uuid(2), "2026-03-01"}, {uuid(3), "2026-03-01"}})),
              "null");
    ASSERT_EQ(host.toasts.size(), 1u);
    EXPECT_EQ(host.toasts[0].title, "Talvor reminder");
    EXPECT_EQ(host.toasts[0].argument, "notification:" + uuid(1));

    ASSERT_TRUE(host.seen_at_show.has_value());
    auto at_show = read_inbox_text(*host.seen_at_show);
    ASSERT_TRUE(at_show && at_show->entries.size() == 1);
    // If the program ended while the toast was being shown, this status is what would remain in
    // the inbox.
    EXPECT_EQ(at_show->entries[0].status, status_uncertain);

    // The stored count is the requested 1 although two reminders are listed, and the last field is
    // false because this is not a test toast.
    EXPECT_EQ(entries(),
              (std::vector<Entry>{Entry{uuid(1),
                                        {},
                                        reminders,
                                        {{uuid(2), "2026-03-01"}, {uuid(3), "2026-03-01"}},
                                        1,
                                        1234,
                                        false,
                                        "submitted",
                                        false}}));
    EXPECT_EQ(host.tooltip, "Talvor \u00b7 1 unread notifications");
}

// The request carries count 0, yet the entry is stored with count 1 and its last field true. The
// second show is refused while the entry is being added, before the host is called, so the host
// still has one toast.
TEST_F(Toasts, TestToastIsATestEntryAndItsIdCannotBeReused) {
    EXPECT_EQ(show(test_toast()), "null");
    EXPECT_EQ(entries(),
              (std::vector<Entry>{Entry{uuid(1), {}, {}, {}, 1, 1234, false, "submitted", true}}));
    EXPECT_EQ(show(test_toast()), codes::notification_exists);
    EXPECT_EQ(host.toasts.size(), 1u);
}

TEST_F(Toasts, FailedShowIsStoredFailedAndNeitherListedNorCounted) {
    host.failing.insert("show_toast");
    EXPECT_EQ(show(summary(3, {uuid(5)})), codes::notification_failed);
    // entries() reads the whole inbox, failed entries included, while notification_list below
    // leaves them out.
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].status, status_failed);
    EXPECT_EQ(notification_list(db(), account_id).value(), fw::Json::array());
    EXPECT_EQ(host.tooltip, "Talvor");  // the badge is redrawn all the same
    host.failing.clear();
    EXPECT_EQ(show(summary(3, {uuid(5)})), codes::notification_exists);  // the id stays taken
}

TEST_F(Toasts, BlockedStoresNothing) {
    host.allowed = false;
    EXPECT_EQ(show(test_toast()), codes::notifications_blocked);
    // Being blocked is a successful answer of false here, whereas the show path turns the same
    // setting into an error.
    EXPECT_EQ(notifications_allowed(host, &activation).value(), false);
    EXPECT_FALSE(stored_inbox().has_value());
    EXPECT_TRUE(host.toasts.empty());
}

// Several rows carry two faults at once, and the code that comes back tells which check ran first.
// Reordering the steps of show_toast would change these answers.
TEST_F(Toasts, FaultsAreReportedInStepOrder) {
    struct Case {
        const char* name;
        // Runs just before the request is shown, not when the table is built, so each row changes
        // the shared host and activation only for its own turn.
        std::function<void()> arrange;
        ToastRequest request;
        const char* expected;
    };
    auto bad_id = test_toast("nope");
    auto stranger = test_toast();
    stranger.account = other_account;
    const std::vector<Case> cases{
        {"bad id before a missing activator", [this] { activation.registered() = false; }, bad_id,
         codes::validation_failed},
        {"bad count before a missing activator", [this] { activation.registered() = false; },
         summary(0, {uuid(2)}), codes::validation_failed},
        {"missing activator before blocked",
         [this] {
             activation.registered() = false;
             host.allowed = false;
         },
         test_toast(), codes::notification_failed},
        {"setting unreadable", [this] { host.failing.insert("notifications_allowed"); },
         test_toast(), codes::notification_failed},
        {"blocked before the account", [this] { host.allowed = false; }, stranger,
         codes::notifications_blocked},
        {"blocked before missing ids", [this] { host.allowed = false; }, summary(1, {}),
         codes::notifications_blocked},
        {"missing ids when enabled", [] {}, summary(1, {}), codes::validation_failed},
        {"someone else's account", [] {}, stranger, codes::auth_required},
        {"occurrence of an unlisted reminder", [] {},
         summary(1, {uuid(2)}, {}, {{uuid(3), "2026-01-01"}}), codes::validation_failed},
    };
    for (const auto& c : cases) {
        // Undoes what the previous row arranged; without this a cleared activator would hide the
        // faults of every later row.
        activation.registered() = true;
        host.allowed = true;
        host.failing.clear();
        c.arrange();
        EXPECT_EQ(show(c.request), c.expected) << c.name;
        EXPECT_TRUE(host.toasts.empty()) << c.name;
    }
    EXPECT_FALSE(stored_inbox().has_value());

    // A poisoned store comes after the toast setting and before the account.
    host.failing.clear();
    // Poisoning waits until the loop is done because the account and occurrence rows need a
    // working store. The last row left toasts allowed, so this request gets as far as the lock and
    // fails there, although its account is wrong too.
    db().poison();
    EXPECT_EQ(show(stranger), codes::storage_unavailable);
    host.allowed = false;
    EXPECT_EQ(show(stranger), codes::notifications_blocked);
}

TEST_F(Toasts, AllowedNeedsTheActivator) {
    EXPECT_EQ(notifications_allowed(host, &activation).value(), true);
    // No activation state at all is treated like an unregistered one.
    EXPECT_EQ(notifications_allowed(host, nullptr).error(), codes::notification_failed);
    activation.registered() = false;
    EXPECT_EQ(notifications_allowed(host, &activation).error(), codes::notification_failed);
    // Registered again so that the host's failure is the only possible cause of the next error.
    activation.registered() = true;
    host.failing.insert("notifications_allowed");
    EXPECT_EQ(notifications_allowed(host, &activation).error(), codes::notification_failed);
}

TEST_F(Toasts, OpenSettings) {
    EXPECT_EQ(open_notification_settings(host).value(), nullptr);
    EXPECT_EQ(host.settings_opened, 1);
    host.failing.insert("open_notification_settings");
    EXPECT_EQ(open_notification_settings(host).error(), codes::notification_settings_unavailable);
}

}  // namespace
}  // namespace talvor::notifications
