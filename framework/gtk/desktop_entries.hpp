// The program's XDG desktop entries: the autostart entry that starts it at log-in with its
// arguments, and the entry that makes it the handler of its URL schemes. Both are written
// under their final name with ".part" appended, then moved into place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace talvor::fw::gtk {

// The Exec value for a command line: each argument quoted where the desktop-entry rules ask
// for it, with "%" doubled and backslashes escaped for the string type. Fails on control
// characters, which no Exec line can carry safely.
std::expected<std::string, std::string> exec_line(const std::vector<std::string>& argv);

// The program's own path (/proc/self/exe).
std::expected<std::filesystem::path, std::string> current_program();

struct EntryNames {
    std::string identifier;    // "com.talvor.desktop": the entries' file names
    std::string product_name;  // "Talvor": their Name
};

// $XDG_CONFIG_HOME/autostart/{identifier}.desktop
std::filesystem::path autostart_entry_path(const std::string& identifier);
std::expected<void, std::string> write_autostart_entry(const EntryNames& names,
                                                       const std::filesystem::path& program,
                                                       const std::vector<std::string>& args);
std::expected<void, std::string> remove_autostart_entry(const std::string& identifier);
// Present and not switched off by the desktop (Hidden, X-GNOME-Autostart-enabled=false).
std::expected<bool, std::string> autostart_entry_enabled(const std::string& identifier);

// $XDG_DATA_HOME/applications/{identifier}.desktop, opening "{program} %u" for every
// x-scheme-handler/{scheme}; the program is then made the default handler of those schemes.
std::filesystem::path scheme_handler_entry_path(const std::string& identifier);
std::expected<void, std::string> write_scheme_handler_entry(
    const EntryNames& names, const std::filesystem::path& program,
    const std::vector<std::string>& schemes);

}  // namespace talvor::fw::gtk
