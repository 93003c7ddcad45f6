// What self-update needs of the running application, gathered in one value that plays the
// application handle: the managed UpdateState, configuration, folders, events, the task
// runtime, the local store and the exit path. The core fills it from the framework's App.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/guarded.hpp"
#include "framework/json.hpp"
#include "updates/release.hpp"

struct sqlite3;

namespace talvor::updates {

struct UpdateState;

// The local store's connection while its lock is held; the lock is released when `hold` goes.
struct HeldDatabase {
    sqlite3* connection = nullptr;
    std::shared_ptr<void> hold;
};

// Locks `Database`; fails when an earlier holder left it poisoned.
using LockDatabase = std::function<std::expected<HeldDatabase, fw::Poisoned>()>;

// Values that production leaves at their defaults and tests shrink or replace.
struct UpdateTuning {
    std::chrono::nanoseconds request_timeout = std::chrono::seconds(90);
    std::uint64_t max_package_bytes = 314'572'800;
    std::uint64_t max_pending_json_bytes = 1'048'576;
    std::chrono::nanoseconds progress_interval = std::chrono::milliseconds(150);
    TransportOptions transport;
    std::function<std::chrono::system_clock::time_point()> system_now;
    std::function<std::chrono::steady_clock::time_point()> monotonic_now;
};

// The core's exit steps around the hand-over to an installer; both run on the install's thread.
struct UpdateExitSteps {
    // What must precede the installer's start (saving the window layout).
    std::function<void()> before_installer_start;
    // The rest of the exit once the installer has started (stop the toast activator, the
    // framework's exit clean-up). A start that fails runs neither this nor the process's end.
    std::function<void()> before_update_exit;
};

struct UpdateApp {
    UpdateState* state = nullptr;

    // The configured application version (semantic version text).
    std::string version;
    // The "updater" plug-in settings: {"endpoints": [...], "pubkey": "...",
    // "requireSignedVersion": true, "windows": {"installMode": "passive"}}.
    fw::Json updater_config = fw::Json::object();
    // The host of the configured release endpoint, lower-case; downloads must come from it.
    std::string release_host;

    // Application local-data folder ($XDG_CACHE_HOME/com.talvor.desktop) and application data
    // folder ($XDG_DATA_HOME/com.talvor.desktop, which also takes the installer before it
    // starts); nullopt when they cannot be resolved.
    std::function<std::optional<std::filesystem::path>()> local_data_dir;
    std::function<std::optional<std::filesystem::path>()> data_dir;

    // Sends a named event with a JSON payload to every web view; any thread.
    std::function<void(const std::string&, const fw::OrderedJson&)> emit;
    // Runs work on the asynchronous task runtime.
    std::function<void(std::move_only_function<void()>)> spawn;
    LockDatabase lock_database;

    UpdateExitSteps exit_steps;
    // Ends the process once the installer has started.
    std::function<void(int)> exit_process;
    // The running executable, handed to the installer so that it can start the new version.
    std::function<std::optional<std::filesystem::path>()> executable_path;

    UpdateTuning tuning;
};

// Folders by the XDG rules the desktop uses: $XDG_CACHE_HOME (or ~/.cache) and $XDG_DATA_HOME
// (or ~/.local/share), joined with the application identifier.
std::optional<std::filesystem::path> xdg_local_data_dir(const std::string& identifier);
std::optional<std::filesystem::path> xdg_data_dir(const std::string& identifier);
// /proc/self/exe resolved.
std::optional<std::filesystem::path> running_executable();
// The host of an endpoint address, lower-case ("https://releases.talvor.example" gives
// "releases.talvor.example"); empty when it does not parse.
std::string host_of(const std::string& address);

}  // namespace talvor::updates
