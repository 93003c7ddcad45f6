// Default folder and executable lookups for the update seam.
#include "updates/update_app.hpp"

#include <cstdlib>
#include <system_error>

namespace talvor::updates {

namespace {

// Works out the per-user folders from the environment, the executable from /proc and the host of
// an address. Both folder lookups share one helper, where the XDG variable wins over the fallback
// below HOME. Paths are only put together; nothing here creates them or checks that they exist.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback,
                                             const std::string& identifier) {
    // An unset, empty or relative value such as "cache" is passed over in favour of HOME, which
    // must be absolute too.
    if (const char* value = std::getenv(variable); value && *value == '/') {
        return std::filesystem::path(value) / identifier;
    }
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return std::nullopt;
    return std::filesystem::path(home) / fallback / identifier;
}

}  // namespace

std::optional<std::filesystem::path> xdg_local_data_dir(const std::string& identifier) {
    return xdg_dir("XDG_CACHE_HOME", ".cache", identifier);
}

std::optional<std::filesystem::path> xdg_data_dir(const std::string& identifier) {
    return xdg_dir("XDG_DATA_HOME", ".local/share", identifier);
}

std::optional<std::filesystem::path> running_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return path;
}

std::string host_of(const std::string& address) {
    auto url = parse_url(address);
    return url ? url->host : std::string();
}

}  // namespace talvor::updates
