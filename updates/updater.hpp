// The update facility: an updater set up from the configuration, its release check against
// the feed, the verified download of a release, signature checks and the hand-over to the
// installer. Records carry the updater's settings so they outlive it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/json.hpp"
#include "updates/release.hpp"
#include "updates/update_app.hpp"

namespace talvor::updates {

using Bytes = std::vector<unsigned char>;

// The facility's failure texts stay inside it: callers map every failure to their own code.
using FacilityError = std::string;

// The outcome of a check: no newer release, or the one found.
using CheckOutcome = std::optional<ReleaseRecord>;

class Updater {
  public:
    explicit Updater(std::shared_ptr<const UpdaterSettings> settings)
        : settings_(std::move(settings)) {}

    // Asks the release feed, endpoint by endpoint, for a release newer than the running one.
    std::expected<CheckOutcome, FacilityError> check() const;

    // The record for a release document the updater did not fetch (a staged "pending.json"):
    // nullopt when it is not newer than the running version.
    std::expected<CheckOutcome, FacilityError> release_from_json(const fw::Json& document) const;

    const UpdaterSettings& settings() const { return *settings_; }

  private:
    std::shared_ptr<const UpdaterSettings> settings_;
};

// The updater for this application, or "UPDATE_UNAVAILABLE" when the configuration does not
// describe a usable one (no endpoint, a non-https endpoint, no key, no running version).
std::expected<Updater, std::string> build_updater(const UpdateApp& app);

// The package's minisign signature against the record's key, and the version it names in its
// trusted comment (when the record's settings require a signed version).
std::expected<void, FacilityError> verify_package_signature(const ReleaseRecord& release,
                                                            std::span<const unsigned char> bytes);

// Called with the received count after every piece, before the piece is kept.
struct DownloadProgress {
    std::function<void(std::uint64_t piece, std::optional<std::uint64_t> announced)> on_piece;
};

// GET of the release's download address; the body is kept whole in memory, refused as soon as
// it passes max_bytes, and verified against the release's signature at the end.
std::expected<Bytes, FacilityError> download_release(const ReleaseRecord& release,
                                                     std::uint64_t max_bytes,
                                                     const DownloadProgress& progress);

// Where the installer is written, what it is told, and the program's steps around its start.
struct InstallerLaunch {
    std::optional<std::filesystem::path> installer_dir;
    std::optional<std::filesystem::path> executable;
    // Runs just before the installer starts: only what must precede the hand-over.
    std::function<void()> before_start;
    // Runs once the installer has started, before the process ends: the rest of the exit.
    std::function<void()> after_start;
    std::function<void(int)> exit_process;
};

// Writes the verified bytes to an executable file in a private folder, runs before_start,
// starts the file detached with "--passive" and the running executable's path, runs
// after_start and ends the process. Returns only when the installer could not be started; the
// program then goes on as it was.
std::expected<void, FacilityError> install_release(const ReleaseRecord& release,
                                                   std::span<const unsigned char> bytes,
                                                   const InstallerLaunch& launch);

}  // namespace talvor::updates
