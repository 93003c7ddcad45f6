// The update status: its JSON form, the change procedure (sequence, "status.json", the event)
// and what each change operation does to the phase and the staged package.
#include <future>

#include "update_fixture.hpp"

namespace talvor::updates::testing {
namespace {

using P = UpdatePhase;

// Runs the change operations on a fixture app and checks what each one leaves behind: the answered
// status, the collected events and "status.json" on disk. Calls within a test build on each other,
// so an expected sequence or version depends on the operations before it. What the status does not
// show, such as `found_release` and `ready_package`, is read from `state_` under `status_lock`. An
// absent file is reported as nullopt, which lets a test tell "never written" from "written with
// old values".
class UpdateStatusTest : public UpdateTest {
  protected:
    void SetUp() override {
        UpdateTest::SetUp();
        running_version_ = "1.0.0";
    }

    std::optional<fw::Json> status_file() {
        const auto path = updates_folder() / "status.json";
        if (!fs::exists(path))
            return std::nullopt;
        return fw::Json::parse(read_file(path));
    }
};

TEST(UpdateStatusJson, InitialStatusHasAllTenMembersInOrder) {
    EXPECT_EQ(status_json_text(UpdateStatus{}),
              R"({"sequence":0,"runningVersion":"","automatic":true,"phase":"idle",)"
              R"("version":null,"notes":null,"downloaded":0,"total":null,"checkedAt":null,)"
              R"("error":null})");
    // The largest 64-bit value must come out digit for digit; a detour through a double would
    // round it. The notes hold a line break and quotes to prove that text is escaped.
    UpdateStatus s;
    s.sequence = 18446744073709551615ull;
    s.phase = P::downloading;
    s.version = "1.5.0";
    s.notes = "line\n\"quoted\"";
    s.downloaded = 10;
    s.total = 20;
    s.checked_at = 1700000000123ull;
    s.error = "UPDATE_DOWNLOAD_FAILED";
    const auto text = status_json_text(s);
    // Answers and events write the members in the same order as the status file.
    EXPECT_EQ(status_json(s).dump(), text);
    EXPECT_NE(text.find(R"("notes":"line\n\"quoted\"")"), std::string::npos);
    EXPECT_NE(text.find(R"("sequence":18446744073709551615,)"), std::string::npos);
}

TEST_F(UpdateStatusTest, EveryChangeRaisesSequenceEmitsAndAnswers) {
    auto a = app();
    auto first = mark_checking(a);
    // A change that edits nothing still counts: the sequence goes from 1 to 2 and a second event
    // goes out.
    auto second = change_update_status(a, [](UpdateMembers&) {});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->sequence, 1u);
    EXPECT_EQ(second->sequence, 2u);
    const auto sent = events();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], status_json(*first));
    EXPECT_EQ(sent[1], status_json(*second));
}

TEST_F(UpdateStatusTest, StatusFileFollowsOnlyPhaseAutomaticErrorAndCheckTime) {
    auto a = app();
    ASSERT_TRUE(change_update_status(a, [](UpdateMembers&) {}));
    EXPECT_FALSE(status_file()) << "a change of sequence alone writes nothing";

    ASSERT_TRUE(mark_downloading(a, "1.5.0", "Fixes"));
    // Sequence 1 was the empty change and 2 the start of the download, so these five reports take
    // it to 7. The file keeps what was written at 2, while all seven changes send an event.
    for (std::uint64_t n = 1; n <= 5; ++n)
        ASSERT_TRUE(report_download_progress(a, n * 100, 500));
    auto file = status_file();
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["phase"], "downloading");
    EXPECT_EQ((*file)["downloaded"], 0) << "progress reports leave the file alone";
    EXPECT_EQ((*file)["sequence"], 2);
    EXPECT_EQ(events().size(), 7u);
    // The file is written under this name first and then renamed, so nothing may be left of it
    // after a successful write.
    EXPECT_FALSE(fs::exists(updates_folder() / "status.json.part"));

    ASSERT_TRUE(record_check_time(a));
    // The eighth change writes the whole status again, so the file jumps from sequence 2 to 8.
    EXPECT_EQ((*status_file())["sequence"], 8) << "the check time is persisted";
}

TEST_F(UpdateStatusTest, EventIsSentAfterTheLockIsReleased) {
    auto a = app();
    bool lock_was_free = false;
    a.emit = [&](const std::string&, const fw::Json&) {
        // The lock is tried from a second thread, because the emitting thread cannot learn from
        // itself whether others could take a lock it may still hold.
        auto probe =
            std::async(std::launch::async, [&] { return state_->status_lock.lock().has_value(); });
        lock_was_free =
            probe.wait_for(std::chrono::seconds(5)) == std::future_status::ready && probe.get();
    };
    ASSERT_TRUE(mark_checking(a));
    EXPECT_TRUE(lock_was_free);
}

TEST_F(UpdateStatusTest, FoundReleaseAndStagedPackageDecideThePhase) {
    auto a = app();
    auto staged = release_record("1.2.0", "old package");
    staged.version = "1.2";  // versions are compared as texts, never as versions
    ASSERT_TRUE(mark_ready(a, staged));

    // "1.2" and "1.2.0" differ as texts, so the find counts as another release: it takes over
    // phase, version and notes, while the staged package is kept beside it.
    auto s = record_available_update(a, release_record("1.2.0", "new package"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->phase, P::available);
    EXPECT_EQ(s->version, "1.2.0");
    EXPECT_TRUE(state_->status_lock.lock().value()->ready_package) << "the staged one stays";

    // The staged version text again: "ready", version and notes untouched, the find replaced.
    auto same = staged;
    same.notes = "other notes";
    // Now the text "1.2" equals the staged one, so only the phase moves. The status still says
    // "1.2.0" from the call before, not "1.2".
    s = record_available_update(a, same);
    EXPECT_EQ(s->phase, P::ready);
    EXPECT_EQ(s->version, "1.2.0");
    EXPECT_EQ(s->notes, "Fixes");
    EXPECT_EQ(state_->status_lock.lock().value()->found_release->notes, "other notes");

    // Nothing newer afterwards: "ready" while staged; the found release is forgotten.
    s = finish_check_without_update(a);
    EXPECT_EQ(s->phase, P::ready);
    EXPECT_FALSE(state_->status_lock.lock().value()->found_release);
}

TEST_F(UpdateStatusTest, FinishWithoutUpdateKeepsTheVersionOfAnEarlierFind) {
    auto a = app();
    ASSERT_TRUE(record_available_update(a, release_record("1.5.0", "p")));
    // Nothing is staged, so the phase becomes "current". Only the phase and the found release are
    // touched, which is why "1.5.0" is still shown.
    auto s = finish_check_without_update(a);
    EXPECT_EQ(s->phase, P::current);
    EXPECT_EQ(s->version, "1.5.0");
    EXPECT_FALSE(state_->status_lock.lock().value()->found_release);
}

TEST_F(UpdateStatusTest, FailUpdateKeepsOrDropsTheStagedPackage) {
    auto a = app();
    ASSERT_TRUE(mark_ready(a, release_record("1.2.0", "old")));
    ASSERT_TRUE(mark_downloading(a, "1.5.0", "New"));
    ASSERT_TRUE(report_download_progress(a, 10, 99));

    // The download had put "1.5.0" and "New" into the status. The failure copies version and notes
    // back from the staged package, and the error must survive that copying.
    auto s = fail_update(a, "UPDATE_DOWNLOAD_FAILED");
    EXPECT_EQ(s->phase, P::ready);
    EXPECT_EQ(s->version, "1.2.0") << "the staged package is shown again";
    EXPECT_EQ(s->notes, "Fixes");
    EXPECT_EQ(s->error, "UPDATE_DOWNLOAD_FAILED");

    // This code alone drops the staged package, and it does so before the phase is chosen; the
    // phase is therefore "error" and not "ready".
    s = fail_update(a, "UPDATE_CACHE_INVALID");
    EXPECT_EQ(s->phase, P::error);
    EXPECT_EQ(s->error, "UPDATE_CACHE_INVALID");
    EXPECT_FALSE(state_->status_lock.lock().value()->ready_package);

    // With nothing staged there is nothing to fall back on: the failed version and the 7 bytes
    // reached stay visible, and the total stays unknown.
    ASSERT_TRUE(mark_downloading(a, "1.6.0", std::nullopt));
    ASSERT_TRUE(report_download_progress(a, 7, std::nullopt));
    s = fail_update(a, "UPDATE_DOWNLOAD_FAILED");
    EXPECT_EQ(s->phase, P::error);
    EXPECT_EQ(s->version, "1.6.0");
    EXPECT_EQ(s->notes, std::nullopt);
    EXPECT_EQ(s->downloaded, 7u);
    EXPECT_EQ(s->total, std::nullopt);
}

TEST_F(UpdateStatusTest, OnlyStartingOperationsClearAnError) {
    auto a = app();
    ASSERT_TRUE(fail_update(a, "UPDATE_CHECK_FAILED"));
    // The two operations that end a check leave the error alone, so one failure is enough for both
    // expectations.
    EXPECT_EQ(record_available_update(a, release_record("1.5.0", "p"))->error,
              "UPDATE_CHECK_FAILED");
    EXPECT_EQ(finish_check_without_update(a)->error, "UPDATE_CHECK_FAILED");
    EXPECT_EQ(mark_downloading(a, "1.5.0", std::nullopt)->error, std::nullopt);
    // The call above cleared the error, so it is set anew before each further starting operation;
    // otherwise the next expectation would hold without proving anything.
    ASSERT_TRUE(fail_update(a, "UPDATE_CHECK_FAILED"));
    EXPECT_EQ(mark_checking(a)->error, std::nullopt);
    ASSERT_TRUE(fail_update(a, "UPDATE_CHECK_FAILED"));
    EXPECT_EQ(mark_installing(a)->error, std::nullopt);
}

TEST_F(UpdateStatusTest, CheckTimeIsWholeMillisecondsAndZeroBefore1970) {
    using namespace std::chrono;
    // The time lies 123.999999 ms past the second. The fraction is cut off, not rounded, so the
    // result ends in 123 and not 124.
    tuning_.system_now = [] {
        return system_clock::time_point(
            duration_cast<system_clock::duration>(seconds(1700000000) + nanoseconds(123'999'999)));
    };
    EXPECT_EQ(record_check_time(app())->checked_at, 1700000000123u);
    // One day before 1970 is a negative count, which would turn into a huge number if it were cast
    // to unsigned.
    tuning_.system_now = [] { return system_clock::time_point(-hours(24)); };
    EXPECT_EQ(record_check_time(app())->checked_at, 0u);
}

TEST_F(UpdateStatusTest, UnresolvableCacheFolderStillChangesAndEmits) {
    // The phase changes here, so a write is attempted and given up for want of a folder. The
    // change and its event must not depend on that write.
    local_data_missing_ = true;
    auto s = mark_checking(app());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->phase, P::checking);
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(updates_dir(app()).error(), "UPDATE_STORAGE_FAILED");

    // A folder that cannot be created (a file stands in its way): same answer, no file.
    local_data_missing_ = false;
    // A regular file stands where the parent folder should be, so creating "updates-v1" below it
    // fails.
    write_file(root_ / "blocker", "x");
    local_data_override_ = root_ / "blocker";
    EXPECT_EQ(fail_update(app(), "UPDATE_CHECK_FAILED")->phase, P::error);
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(UpdateStatusTest, PoisonedLockAnswersUnavailableWithoutEvent) {
    auto a = app();
    // The exception passes through to the caller while the lock is held, which poisons it. The
    // sending step is never reached, and later changes are refused before they touch anything.
    EXPECT_THROW(change_update_status(a, [](UpdateMembers&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_TRUE(state_->status_lock.is_poisoned());
    EXPECT_EQ(mark_checking(a).error(), "UPDATE_UNAVAILABLE");
    EXPECT_EQ(mark_ready(a, release_record("1.5.0", "p")).error(), "UPDATE_UNAVAILABLE");
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(desktop_update_status(a).error(), "UPDATE_UNAVAILABLE");
}

TEST_F(UpdateStatusTest, BusyGuardGivesTheFlagBackOnEveryWayOut) {
    {
        BusyGuard first(*state_);
        EXPECT_TRUE(first.held());
        // The flag is already set, so `second` gets nothing. It is destroyed before `first`, and
        // its destructor must leave the flag alone.
        BusyGuard second(*state_);
        EXPECT_FALSE(second.held());
    }
    EXPECT_FALSE(state_->busy.load()) << "only the holder gives it back";
    try {
        // Unwinding destroys the guard before the handler is entered, so the flag is free again by
        // the check below.
        BusyGuard guard(*state_);
        throw std::runtime_error("abnormal end");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(state_->busy.load());
}

}  // namespace
}  // namespace talvor::updates::testing
