// The update check against the release feed, with the automatic download.
#include "updates/operations.hpp"

namespace talvor::updates {

// Runs one pass of the update check under a busy guard: saved state is restored, the check marked,
// the feed asked and a newer release recorded. When the guard is not held, the current status is
// the answer. The check time is recorded once the feed has answered, whether or not it offers an
// update.
StatusResult check_for_update(const UpdateApp& app) {
    BusyGuard busy(*app.state);
    if (!busy.held())
        return current_update_status(app);

    if (auto restored = restore_update_state(app); !restored) {
        return std::unexpected(restored.error());
    }
    if (auto checking = mark_checking(app); !checking)
        return std::unexpected(checking.error());

    auto updater = build_updater(app);
    if (!updater)
        return fail_update(app, "UPDATE_UNAVAILABLE");
    auto outcome = updater->check();
    if (!outcome)
        return fail_update(app, "UPDATE_CHECK_FAILED");
    if (auto timed = record_check_time(app); !timed)
        return std::unexpected(timed.error());

    if (!*outcome)
        return finish_check_without_update(app);
    ReleaseRecord found = std::move(**outcome);
    if (!is_trusted_release_url(found))
        return fail_update(app, "UPDATE_SOURCE_INVALID");

    auto recorded = record_available_update(app, found);
    if (!recorded)
        return std::unexpected(recorded.error());
    if (recorded->automatic && recorded->phase == UpdatePhase::available) {
        // The guard is still held, so this calls download_update, which takes none;
        // download_checked_update would try for a second one.
        return download_update(app, std::move(found));
    }
    return recorded;
}

}  // namespace talvor::updates
