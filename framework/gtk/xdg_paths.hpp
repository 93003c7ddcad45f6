// Where the Linux port keeps the application's files: the XDG base folders with the
// application identifier, and checks that a private folder really is the user's own.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvor::fw::gtk {

// $XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_CONFIG_HOME with the usual defaults under $HOME.
// A relative value is ignored, as the base-directory rules ask.
std::filesystem::path xdg_data_home();
std::filesystem::path xdg_cache_home();
std::filesystem::path xdg_config_home();
// $XDG_RUNTIME_DIR, or empty when it is unset or not absolute.
std::filesystem::path xdg_runtime_dir();

// The roaming ("data") and local ("cache") application folders: <base>/<identifier>.
std::filesystem::path app_data_dir(std::string_view identifier);
std::filesystem::path app_cache_dir(std::string_view identifier);

// Creates the folder (and its parents) if needed with mode 0700 and checks that it is a real
// folder owned by this user that nobody else may write to. The error says what is wrong.
std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace talvor::fw::gtk
