// Exec quoting, the autostart entry and the scheme-handler entry, read back the way desktops
// read them (GKeyFile, then shell-style argument splitting).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/gtk/desktop_entries.hpp"
#include "framework/gtk/xdg_paths.hpp"

namespace fs = std::filesystem;
using namespace talvor::fw::gtk;

namespace {

// The entry paths follow from the identifier, so tests that use it share the same files, and one
// may find what another has left.
const EntryNames names{"com.talvor.test", "Talvor"};

// A file that cannot be opened reads as empty text, so a search in it fails the test's expectation
// rather than stopping the run.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a desktop makes of the entry's Exec key.
std::vector<std::string> exec_argv(const fs::path& entry) {
    GKeyFile* file = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
    // This read undoes the key file's own escapes, the first of two layers: \\$ in the file
    // becomes \$ here, and the shell-style split below turns that into a plain $ within double
    // quotes. Field codes such as %u are not expanded and would come back as arguments.
    gchar* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, "Exec", nullptr);
    g_key_file_free(file);
    gchar** argv = nullptr;
    EXPECT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
    std::vector<std::string> out;
    // argv stays null when the split fails, so the result is then empty and the caller's
    // comparison fails too.
    for (gchar** arg = argv; arg && *arg; ++arg)
        out.emplace_back(*arg);
    g_strfreev(argv);
    g_free(exec);
    return out;
}

}  // namespace

TEST(ExecLine, QuotesOnlyWhatNeedsIt) {
    // The expected lines carry both layers of escaping. A single backslash in a path becomes two
    // for the quoted argument, then four for the key file; a dollar sign becomes \$ and then \\$.
    // A percent sign is doubled, since it would otherwise start a field code, but needs no quotes.
    const struct {
        std::vector<std::string> argv;
        std::string line;
    } cases[] = {
        {{"/usr/bin/talvor", "--autostart"}, "/usr/bin/talvor --autostart"},
        {{"/opt/My Apps/talvor"}, R"("/opt/My Apps/talvor")"},
        {{"/a/b$c"}, R"("/a/b\\$c")"},
        {{"/a/\"q\""}, R"("/a/\\"q\\"")"},
        {{"/a/back\\slash"}, R"("/a/back\\\\slash")"},
        {{"/a/100%"}, "/a/100%%"},
        {{"/a/x", ""}, R"(/a/x "")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exec_line(c.argv).value(), c.line);
}

TEST(ExecLine, RefusesWhatNoEntryCanCarry) {
    EXPECT_FALSE(exec_line({}).has_value());
    // A line break would end the Exec value and let the rest of the path stand as a second key in
    // the entry.
    EXPECT_FALSE(exec_line({"/a/b\nExec=/bin/evil"}).has_value());
    EXPECT_FALSE(exec_line({"/a/b", "tab\there"}).has_value());
}

TEST(AutostartEntry, RoundTripsAwkwardProgramPaths) {
    // The paths hold what a shell or a key file would otherwise interpret: spaces, both kinds of
    // quote, a variable, backquotes, a backslash, a semicolon and a hash. Each must come back as
    // one unchanged argument.
    for (const std::string program :
         {"/usr/bin/talvor", "/home/u/My Apps/tal'vor", "/x/$HOME/`id`/\"q\"/back\\slash;#"}) {
        ASSERT_TRUE(write_autostart_entry(names, program, {"--autostart"}).has_value());
        const auto path = autostart_entry_path(names.identifier);
        EXPECT_EQ(exec_argv(path), (std::vector<std::string>{program, "--autostart"})) << program;
        EXPECT_FALSE(fs::exists(path.string() + ".part"));
    }
}

TEST(AutostartEntry, EnabledFollowsTheEntryAndTheDesktopsSwitches) {
    const auto path = autostart_entry_path(names.identifier);
    // Removed first so that the check for a missing entry does not depend on which tests ran
    // before.
    ASSERT_TRUE(remove_autostart_entry(names.identifier).has_value());
    EXPECT_FALSE(autostart_entry_enabled(names.identifier).value());
    EXPECT_TRUE(remove_autostart_entry(names.identifier).has_value()) << "removing twice is fine";

    ASSERT_TRUE(write_autostart_entry(names, "/usr/bin/talvor", {"--autostart"}).has_value());
    EXPECT_TRUE(autostart_entry_enabled(names.identifier).value());
    EXPECT_NE(read_text(path).find("X-GNOME-Autostart-enabled=true"), std::string::npos);

    // Desktops switch a user's entry off in place rather than deleting it.
    for (const std::string off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        // Opening the stream truncates the file, so each pass tests one switch alone, without the
        // enabled=true line written above or the switch of the pass before.
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Talvor\nExec=talvor\n"
                            << off << "\n";
        EXPECT_FALSE(autostart_entry_enabled(names.identifier).value()) << off;
    }
    ASSERT_TRUE(remove_autostart_entry(names.identifier).has_value());
    EXPECT_FALSE(fs::exists(path));
}

TEST(SchemeHandlerEntry, RegistersTheProgramForItsSchemes) {
    // Desktops ignore an entry whose program does not exist, so a real one is made.
    const auto program = fs::path(std::getenv("HOME")) / "Talvor App" / "talvor";
    // The space in the folder's name also makes the program's path need quotes in the Exec line
    // checked below.
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
    const auto written = write_scheme_handler_entry(names, program, {"talvor"});
    ASSERT_TRUE(written.has_value()) << written.error();
    const auto path = scheme_handler_entry_path(names.identifier);
    EXPECT_EQ(path, xdg_data_home() / "applications" / "com.talvor.test.desktop");
    const auto text = read_text(path);
    EXPECT_NE(text.find("MimeType=x-scheme-handler/talvor;\n"), std::string::npos);
    // The field code stands outside the quotes, because the desktop entry format does not expand
    // codes within a quoted argument.
    EXPECT_NE(text.find("Exec=\"" + program.string() + "\" %u\n"), std::string::npos);
    // The entry only says that the program can open the scheme; this line in the user's list makes
    // it the default.
    EXPECT_NE(read_text(xdg_config_home() / "mimeapps.list")
                  .find("x-scheme-handler/talvor=com.talvor.test.desktop"),
              std::string::npos);
}

TEST(SchemeHandlerEntry, RefusesTextThatIsNotAScheme) {
    // A scheme starts with a letter and goes on with letters, digits, plus, hyphen or dot. The
    // text with a semicolon and a line break would otherwise end the MimeType value and add an
    // Exec key of its own.
    for (const std::string scheme : {"", "1abc", "tal vor", "talvor;\nExec=evil", "a/b"}) {
        EXPECT_FALSE(write_scheme_handler_entry(names, "/usr/bin/talvor", {scheme}).has_value())
            << scheme;
    }
}
