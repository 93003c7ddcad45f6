// The driving operations of self-update: restore at first use, the status command and the
// automatic setting, the download, the check, and the install with its database backup.
// Every one of them blocks until done and is meant for a thread of the task runtime.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "updates/update_app.hpp"
#include "updates/update_state.hpp"
#include "updates/updater.hpp"

namespace talvor::updates {

inline constexpr const char* automatic_setting_key = "desktop-update-automatic-v1";

// Runs once per process (again after a failure): the automatic setting from the local store,
// the running version, and a staged package taken back when it still verifies.
std::expected<void, std::string> restore_update_state(const UpdateApp& app);

StatusResult current_update_status(const UpdateApp& app);
StatusResult set_update_automatic(const UpdateApp& app, bool enabled);

StatusResult download_update(const UpdateApp& app, ReleaseRecord release);
StatusResult download_checked_update(const UpdateApp& app);

StatusResult check_for_update(const UpdateApp& app);

StatusResult install_update(const UpdateApp& app);
// Online backup of the local store into backups_dir, then its integrity check.
std::expected<std::filesystem::path, std::string> backup_database(
    const std::filesystem::path& backups_dir, const std::string& version, const UpdateApp& app);
std::expected<void, std::string> run_installer(const UpdateApp& app, const ReleaseRecord& release,
                                               Bytes bytes);

}  // namespace talvor::updates
