// Downloading, verifying and staging a found release, and the download command's body.
#include "updates/operations.hpp"
#include "updates/staged_package.hpp"

namespace talvor::updates {

// Takes a found release through download, storage and the ready mark, reporting progress on the
// way. download_update takes no busy guard, so its caller must hold one; download_checked_update
// does so and supplies the release that an earlier check left in the shared state.
StatusResult download_update(const UpdateApp& app, ReleaseRecord release) {
    if (!is_trusted_release_url(release))
        return fail_update(app, "UPDATE_SOURCE_INVALID");
    if (auto started = mark_downloading(app, release.version, release.notes); !started) {
        return std::unexpected(started.error());
    }

    std::uint64_t received = 0;
    auto last_report = monotonic_now(app);
    const auto interval = app.tuning.progress_interval;
    DownloadProgress progress;
    progress.on_piece = [&](std::uint64_t piece, std::optional<std::uint64_t> announced) {
        received += piece;
        const auto now = monotonic_now(app);
        // Reports are spaced by the interval, but the piece that completes the announced length is
        // reported at once.
        if (now - last_report >= interval || (announced && *announced == received)) {
            last_report = now;
            (void)report_download_progress(app, received, announced);
        }
    };

    const auto limit = app.tuning.max_package_bytes;
    auto package = download_release(release, limit, progress);
    if (!package)
        return fail_update(app, "UPDATE_DOWNLOAD_FAILED");
    // The size is checked again on the finished package, and an empty one counts as a failed
    // download.
    if (package->empty() || package->size() > limit) {
        return fail_update(app, "UPDATE_DOWNLOAD_FAILED");
    }

    if (auto cleared = clear_ready_package(app); !cleared)
        return std::unexpected(cleared.error());
    if (!store_pending_update(app, release, *package)) {
        return fail_update(app, "UPDATE_STORAGE_FAILED");
    }
    // Swapping with an empty buffer frees the package's memory before the last step.
    Bytes().swap(*package);
    return mark_ready(app, std::move(release));
}

StatusResult download_checked_update(const UpdateApp& app) {
    BusyGuard busy(*app.state);
    if (!busy.held())
        return current_update_status(app);
    std::optional<ReleaseRecord> found;
    {
        // The lock covers just the copy; it is released before the long download starts.
        auto held = app.state->status_lock.lock();
        if (!held)
            return std::unexpected("UPDATE_UNAVAILABLE");
        found = (*held)->found_release;
    }
    if (!found)
        return fail_update(app, "UPDATE_CHECK_FIRST");
    return download_update(app, std::move(*found));
}

}  // namespace talvor::updates
