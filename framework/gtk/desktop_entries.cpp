// Writing and reading the desktop entries.
#include "framework/gtk/desktop_entries.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "framework/gtk/glib_util.hpp"
#include "framework/gtk/xdg_paths.hpp"

namespace talvor::fw::gtk {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char matters: where char is signed, the bytes of UTF-8 text from 0x80 up
// would be negative, compare below 0x20, and an accented product name would be refused.
bool has_control_character(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// An empty argument needs quotes too, since unquoted it would vanish from the command line. "%" is
// absent from the list because quote_argument doubles it whether or not the argument is quoted.
bool needs_quotes(std::string_view arg) {
    if (arg.empty())
        return true;
    for (const char c : arg) {
        switch (c) {
            case ' ':
            case '\t':
            case '"':
            case '\'':
            case '\\':
            case '>':
            case '<':
            case '~':
            case '|':
            case '&':
            case ';':
            case '$':
            case '*':
            case '?':
            case '#':
            case '(':
            case ')':
            case '`':
                return true;
            default:
                break;
        }
    }
    return false;
}

// Values of the string type read "\\" as one backslash, so the quoting's backslashes are
// written twice.
std::string quote_argument(std::string_view arg) {
    std::string out;
    const bool quoted = needs_quotes(arg);
    if (quoted)
        out += '"';
    for (const char c : arg) {
        if (c == '%') {
            out += "%%";
        } else if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            // These two characters are the one backslash of the Exec quoting, doubled for the
            // string type. So a$b is written as "a\\$b", which reads back first as "a\$b" and then
            // as a$b. A backslash in the argument becomes four in the entry.
            out += "\\\\";
            out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        } else {
            out += c;
        }
    }
    if (quoted)
        out += '"';
    return out;
}

// Replaces the entry as a whole: the text goes to a neighbouring file, and the rename within the
// same directory swaps it in, so a reader finds either the old entry or the complete new one.
// Missing parent directories are created first.
std::expected<void, std::string> write_entry(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return std::unexpected("cannot create " + path.parent_path().string() + ": " +
                               ec.message());
    fs::path part = path;
    // Appends to the file name itself, where "/" would add a path component: x.desktop becomes
    // x.desktop.part.
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        // Pushes the buffered text out before the check below, so that a full disk shows up as a
        // failed stream and not unnoticed in the destructor. The block then closes the file before
        // the rename.
        out.flush();
        if (!out) {
            fs::remove(part, ec);
            return std::unexpected("cannot write " + part.string());
        }
    }
    fs::rename(part, path, ec);
    if (ec) {
        fs::remove(part, ec);
        return std::unexpected("cannot move " + part.string() + " into place");
    }
    return {};
}

// Starts the group that the callers' own keys are appended to, so it ends in a newline. A newline
// inside a name would let the rest of it pass as a further key, hence the check.
std::expected<std::string, std::string> entry_header(const EntryNames& names) {
    if (has_control_character(names.product_name) || has_control_character(names.identifier)) {
        return std::unexpected("the program's name holds a control character");
    }
    return "[Desktop Entry]\nType=Application\nVersion=1.5\nName=" + names.product_name +
           "\nTerminal=false\n";
}

}  // namespace

// Checks each argument before quoting it, because quote_argument passes control characters through
// unchanged. The first element is the program.
std::expected<std::string, std::string> exec_line(const std::vector<std::string>& argv) {
    if (argv.empty())
        return std::unexpected("no program to run");
    std::string line;
    for (const auto& arg : argv) {
        if (has_control_character(arg)) {
            return std::unexpected("an argument holds a control character");
        }
        // True from the second argument on, even after an empty first one, which is written as a
        // pair of quotes.
        if (!line.empty())
            line += ' ';
        line += quote_argument(arg);
    }
    return line;
}

std::expected<fs::path, std::string> current_program() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::unexpected("cannot find the program's path: " + ec.message());
    return path;
}

fs::path autostart_entry_path(const std::string& identifier) {
    return xdg_config_home() / "autostart" / (identifier + ".desktop");
}

// Overwrites whatever entry is there, so a Hidden key the desktop had put into it is gone
// afterwards and the program counts as enabled again.
std::expected<void, std::string> write_autostart_entry(const EntryNames& names,
                                                       const fs::path& program,
                                                       const std::vector<std::string>& args) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto exec = exec_line(argv);
    if (!exec)
        return std::unexpected(exec.error());
    auto header = entry_header(names);
    if (!header)
        return std::unexpected(header.error());
    return write_entry(
        autostart_entry_path(names.identifier),
        *header + "Exec=" + *exec + "\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
}

std::expected<void, std::string> remove_autostart_entry(const std::string& identifier) {
    std::error_code ec;
    // A file that does not exist is no error for this call, so removing the entry twice succeeds.
    fs::remove(autostart_entry_path(identifier), ec);
    if (ec)
        return std::unexpected("cannot remove the autostart entry: " + ec.message());
    return {};
}

std::expected<bool, std::string> autostart_entry_enabled(const std::string& identifier) {
    const auto path = autostart_entry_path(identifier);
    std::error_code ec;
    if (!fs::exists(path, ec))
        return false;
    GKeyFile* file = g_key_file_new();
    GError* raw = nullptr;
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &raw)) {
        GErrorPtr error(raw);
        g_key_file_free(file);
        return std::unexpected("cannot read the autostart entry: " +
                               std::string(error ? error->message : "unknown error"));
    }
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    // A missing key reads as false, which is the wanted default here: not hidden.
    const bool hidden = g_key_file_get_boolean(file, group, "Hidden", nullptr);
    bool enabled = true;
    // Here a missing key has to mean enabled, but reading it would give false, so its presence is
    // asked first.
    if (g_key_file_has_key(file, group, "X-GNOME-Autostart-enabled", nullptr)) {
        enabled = g_key_file_get_boolean(file, group, "X-GNOME-Autostart-enabled", nullptr);
    }
    g_key_file_free(file);
    return !hidden && enabled;
}

fs::path scheme_handler_entry_path(const std::string& identifier) {
    return xdg_data_home() / "applications" / (identifier + ".desktop");
}

// Checks all the schemes before anything is written, so a bad one leaves an existing entry
// untouched. The entry must then be in place before GIO can load it and register it for each
// scheme.
std::expected<void, std::string> write_scheme_handler_entry(
    const EntryNames& names, const fs::path& program, const std::vector<std::string>& schemes) {
    auto exec = exec_line({program.string()});
    if (!exec)
        return std::unexpected(exec.error());
    auto header = entry_header(names);
    if (!header)
        return std::unexpected(header.error());
    std::string mime_types;
    for (const auto& scheme : schemes) {
        // A scheme is letters, digits, "+", "-" and "." after a letter; nothing else may reach
        // the entry.
        if (scheme.empty() || !g_ascii_isalpha(scheme[0])) {
            return std::unexpected("not a URL scheme: " + scheme);
        }
        for (const char c : scheme) {
            if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') {
                return std::unexpected("not a URL scheme: " + scheme);
            }
        }
        // Each type ends in a semicolon, the list separator: schemes a and b give
        // x-scheme-handler/a;x-scheme-handler/b;
        mime_types += "x-scheme-handler/" + scheme + ";";
    }
    const auto path = scheme_handler_entry_path(names.identifier);
    // The %u is added after exec_line has run, which would have doubled its percent sign and made
    // it literal text.
    if (auto ok = write_entry(
            path, *header + "Exec=" + *exec + " %u\nNoDisplay=true\nMimeType=" + mime_types + "\n");
        !ok) {
        return ok;
    }
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(path.c_str()));
    if (!info)
        return std::unexpected("the scheme handler entry cannot be read back");
    // The first failure ends the loop: schemes registered before it stay registered, and the entry
    // stays on disk.
    for (const auto& scheme : schemes) {
        const std::string type = "x-scheme-handler/" + scheme;
        GError* raw = nullptr;
        if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), &raw)) {
            GErrorPtr error(raw);
            return std::unexpected("cannot make the program the handler of " + scheme + ": " +
                                   (error ? error->message : "unknown error"));
        }
    }
    return {};
}

}  // namespace talvor::fw::gtk
