// XDG base folders and private-folder checks.
#include "framework/gtk/xdg_paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace talvor::fw::gtk {

namespace fs = std::filesystem;

namespace {

// Works out the per-user base folders from environment variables and vets a folder meant to be
// private. Each base folder goes through env_dir, with a default under home_dir where one exists,
// and the application folders append the identifier to a base. These functions only compute paths;
// ensure_private_dir is the one that touches the disk.
fs::path home_dir() {
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::path("/");
}

fs::path env_dir(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    // An empty value fails this test too, since its first character is the terminator.
    if (value && *value == '/')
        return fs::path(value);
    return fallback;
}

}  // namespace

fs::path xdg_data_home() {
    return env_dir("XDG_DATA_HOME", home_dir() / ".local" / "share");
}
fs::path xdg_cache_home() {
    return env_dir("XDG_CACHE_HOME", home_dir() / ".cache");
}
fs::path xdg_config_home() {
    return env_dir("XDG_CONFIG_HOME", home_dir() / ".config");
}
fs::path xdg_runtime_dir() {
    return env_dir("XDG_RUNTIME_DIR", fs::path());
}

fs::path app_data_dir(std::string_view identifier) {
    return xdg_data_home() / identifier;
}
fs::path app_cache_dir(std::string_view identifier) {
    return xdg_cache_home() / identifier;
}

std::expected<void, std::string> ensure_private_dir(const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec))) {
        fs::create_directories(dir.parent_path(), ec);
        // mkdir makes the last folder itself so that it has mode 0700 from the start. EEXIST is
        // accepted because another process may have created it meanwhile; the checks below then
        // decide.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected("cannot create " + dir.string() + ": " + std::strerror(errno));
        }
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a folder is refused as not a folder.
    if (::lstat(dir.c_str(), &info) != 0) {
        return std::unexpected("cannot inspect " + dir.string() + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(dir.string() + " is not a folder");
    if (info.st_uid != ::geteuid())
        return std::unexpected(dir.string() + " belongs to another user");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::unexpected(dir.string() + " is writable by other users");
    }
    return {};
}

}  // namespace talvor::fw::gtk
