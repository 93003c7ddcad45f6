// The managed update state (UpdateState) and the change operations through which every part of
// self-update moves the status: each raises `sequence`, persists "status.json" when a compared
// member changed, emits desktop-update-state after the lock is released and answers the status.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "framework/guarded.hpp"
#include "updates/release.hpp"
#include "updates/update_app.hpp"
#include "updates/update_status.hpp"

namespace talvor::updates {

// The staged update: the release whose verified installer lies in "package.bin".
using ReadyPackage = ReleaseRecord;

struct UpdateMembers {
    UpdateStatus status;
    std::optional<ReleaseRecord> found_release;
    std::optional<ReadyPackage> ready_package;
};

// Default construction gives the start-up values: initial status, nothing found or staged,
// locks free, both flags false.
struct UpdateState {
    fw::Guarded<UpdateMembers> status_lock;
    fw::Guarded<std::monostate> restore_lock;
    std::atomic<bool> busy{false};
    std::atomic<bool> restored{false};
};

using StatusResult = std::expected<UpdateStatus, std::string>;
using UpdateChange = std::function<void(UpdateMembers&)>;

inline constexpr const char* update_state_event = "desktop-update-state";

// The update cache folder "updates-v1" of the local-data folder, not created.
std::expected<std::filesystem::path, std::string> updates_dir(const UpdateApp& app);

StatusResult change_update_status(const UpdateApp& app, const UpdateChange& change);

// A step inside a change; the caller holds status_lock.
void apply_ready_package(UpdateMembers& members, ReadyPackage package);

StatusResult mark_checking(const UpdateApp& app);
StatusResult record_check_time(const UpdateApp& app);
StatusResult finish_check_without_update(const UpdateApp& app);
StatusResult record_available_update(const UpdateApp& app, const ReleaseRecord& release);
StatusResult mark_downloading(const UpdateApp& app, const std::string& version,
                              const std::optional<std::string>& notes);
StatusResult report_download_progress(const UpdateApp& app, std::uint64_t downloaded,
                                      std::optional<std::uint64_t> total);
StatusResult clear_ready_package(const UpdateApp& app);
StatusResult mark_ready(const UpdateApp& app, ReadyPackage package);
StatusResult mark_installing(const UpdateApp& app);
StatusResult fail_update(const UpdateApp& app, const std::string& code);

// Milliseconds since 1970 of the app's system clock; 0 before 1970.
std::uint64_t now_ms(const UpdateApp& app);
std::chrono::steady_clock::time_point monotonic_now(const UpdateApp& app);

// Holds `busy` for one long operation and gives it back on every way out, exceptions included.
class BusyGuard {
  public:
    // Takes the flag; held() is false when another operation already had it.
    explicit BusyGuard(UpdateState& state);
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool held() const { return held_; }

  private:
    UpdateState& state_;
    bool held_;
};

}  // namespace talvor::updates
