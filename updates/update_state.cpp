// The change procedure of the update status, its persisting and the change operations.
#include "updates/update_state.hpp"

#include <fstream>
#include <system_error>

namespace talvor::updates {

namespace {

// Keeps the update status moving through one gate: each operation hands a small lambda to
// `change_update_status`, which does the locking, counting, writing and sending. The lambdas only
// edit `UpdateMembers`, and they run with `status_lock` held, so they must not call another change
// operation. Clocks and the cache folder come from hooks in `UpdateApp`. `BusyGuard` stands apart:
// it works on the atomic `busy` flag without that lock.
constexpr const char* unavailable = "UPDATE_UNAVAILABLE";

// Sequence and byte counts are left out on purpose of the comparison: a download's progress
// reports then cost no disk write, and the sequence in the file may lag behind the one in memory.
bool persisted_members_differ(const UpdateStatus& a, const UpdateStatus& b) {
    return a.phase != b.phase || a.automatic != b.automatic || a.error != b.error ||
           a.checked_at != b.checked_at;
}

// Failures are dropped: "status.json" is only ever read by people, and a missed write must
// not undo a change the interface has already been told about.
void persist_status(const UpdateApp& app, const UpdateStatus& status) {
    auto dir = updates_dir(app);
    if (!dir)
        return;
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec)
        return;
    const auto text = status_json_text(status);
    // The text goes to a side file in the same folder and is renamed over the old one, so a reader
    // finds either the old or the new status, never half of one.
    const auto part = *dir / "status.json.part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out)
            return;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffer, so a full disk may show only now. The check after it keeps a
        // cut-off file from replacing the good one.
        out.close();
        if (!out)
            return;
    }
    std::filesystem::rename(part, *dir / "status.json", ec);
}

}  // namespace

std::uint64_t now_ms(const UpdateApp& app) {
    const auto now =
        app.tuning.system_now ? app.tuning.system_now() : std::chrono::system_clock::now();
    const auto since = now.time_since_epoch();
    // A negative count cast to unsigned would wrap: -1 ms would become 18446744073709551615.
    if (since.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::chrono::steady_clock::time_point monotonic_now(const UpdateApp& app) {
    return app.tuning.monotonic_now ? app.tuning.monotonic_now() : std::chrono::steady_clock::now();
}

std::expected<std::filesystem::path, std::string> updates_dir(const UpdateApp& app) {
    auto base = app.local_data_dir ? app.local_data_dir() : std::nullopt;
    // An empty base would give the relative path "updates-v1", which lies in whatever the working
    // directory is.
    if (!base || base->empty())
        return std::unexpected("UPDATE_STORAGE_FAILED");
    return *base / "updates-v1";
}

StatusResult change_update_status(const UpdateApp& app, const UpdateChange& change) {
    UpdateStatus after;
    {
        auto held = app.state->status_lock.lock();
        if (!held)
            return std::unexpected(unavailable);
        UpdateMembers& members = **held;
        // This must be a copy, since `members` is a reference and the change is about to edit it.
        const UpdateStatus before = members.status;
        change(members);
        members.status.sequence += 1;
        after = members.status;
        // Writing under the lock keeps two threads off the same side file and an older status from
        // landing on a newer one.
        if (persisted_members_differ(before, after))
            persist_status(app, after);
    }
    // The lock is free by now, so a receiver may call back into the update state. Two threads may
    // thus send in either order; the sequence tells which status is newer.
    if (app.emit) {
        try {
            app.emit(update_state_event, status_json(after));
        } catch (...) {
            // The event is advisory: the caller still answers the status.
        }
    }
    return after;
}

void apply_ready_package(UpdateMembers& members, ReadyPackage package) {
    members.status.version = package.version;
    members.status.notes = package.notes;
    members.status.phase = UpdatePhase::ready;
    members.status.error.reset();
    // The move comes last because the lines above still read version and notes from `package`.
    members.ready_package = std::move(package);
}

StatusResult mark_checking(const UpdateApp& app) {
    return change_update_status(app, [](UpdateMembers& m) {
        m.status.phase = UpdatePhase::checking;
        m.status.error.reset();
    });
}

StatusResult record_check_time(const UpdateApp& app) {
    const auto now = now_ms(app);
    return change_update_status(app, [now](UpdateMembers& m) { m.status.checked_at = now; });
}

StatusResult finish_check_without_update(const UpdateApp& app) {
    return change_update_status(app, [](UpdateMembers& m) {
        m.status.phase = m.ready_package ? UpdatePhase::ready : UpdatePhase::current;
        m.found_release.reset();
    });
}

StatusResult record_available_update(const UpdateApp& app, const ReleaseRecord& release) {
    return change_update_status(app, [&release](UpdateMembers& m) {
        // A release that is already staged keeps the staged version and notes on show; the find
        // itself is stored in both cases.
        if (!m.ready_package || m.ready_package->version != release.version) {
            m.status.phase = UpdatePhase::available;
            m.status.version = release.version;
            m.status.notes = release.notes;
        } else {
            m.status.phase = UpdatePhase::ready;
        }
        m.found_release = release;
    });
}

StatusResult mark_downloading(const UpdateApp& app, const std::string& version,
                              const std::optional<std::string>& notes) {
    return change_update_status(app, [&](UpdateMembers& m) {
        m.status.phase = UpdatePhase::downloading;
        m.status.version = version;
        m.status.notes = notes;
        m.status.error.reset();
        // The counts of an earlier download must not show through; the total is unknown until a
        // report brings it. The staged package is left in place for `fail_update` to fall back on.
        m.status.downloaded = 0;
        m.status.total.reset();
    });
}

StatusResult report_download_progress(const UpdateApp& app, std::uint64_t downloaded,
                                      std::optional<std::uint64_t> total) {
    return change_update_status(app, [&](UpdateMembers& m) {
        m.status.downloaded = downloaded;
        m.status.total = total;
    });
}

StatusResult clear_ready_package(const UpdateApp& app) {
    return change_update_status(app, [](UpdateMembers& m) { m.ready_package.reset(); });
}

StatusResult mark_ready(const UpdateApp& app, ReadyPackage package) {
    return change_update_status(
        app, [&package](UpdateMembers& m) { apply_ready_package(m, std::move(package)); });
}

StatusResult mark_installing(const UpdateApp& app) {
    return change_update_status(app, [](UpdateMembers& m) {
        m.status.phase = UpdatePhase::installing;
        m.status.error.reset();
    });
}

StatusResult fail_update(const UpdateApp& app, const std::string& code) {
    return change_update_status(app, [&code](UpdateMembers& m) {
        m.status.error = code;
        // This has to come before the test below, which then finds nothing staged and chooses the
        // error phase.
        if (code == "UPDATE_CACHE_INVALID")
            m.ready_package.reset();
        if (!m.ready_package) {
            m.status.phase = UpdatePhase::error;
        } else {
            // A copy is passed because `apply_ready_package` assigns back into the member it would
            // otherwise be moved from.
            ReadyPackage again = *m.ready_package;
            apply_ready_package(m, std::move(again));
            // `apply_ready_package` has just cleared the error, so the code is set a second time.
            m.status.error = code;
        }
    });
}

// The exchange sets the flag and reads its old value in one step, so of two threads arriving
// together exactly one sees false and holds it.
BusyGuard::BusyGuard(UpdateState& state) : state_(state), held_(!state.busy.exchange(true)) {}

BusyGuard::~BusyGuard() {
    if (held_)
        state_.busy.store(false);
}

}  // namespace talvor::updates
