// Gives the whole test program a scratch HOME and XDG folders before any test (or GLib, which
// caches them) looks at them.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A file-scope object whose constructor does all the work during static initialisation, before
// main and so before GLib is first asked for a folder. Each setenv passes 1, so values inherited
// from the session are replaced.
struct ScratchHome {
    ScratchHome() {
        const char* base = std::getenv("TALVOR_TEST_TMP");
        std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(root);
        std::string pattern = (root / "gtk-port-XXXXXX").string();
        // mkdtemp fills in the X's in place, so pattern holds the real folder name only after this
        // call.
        if (!mkdtemp(pattern.data()))
            std::abort();
        const std::filesystem::path home(pattern);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (home / "system").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (home / "system-config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        std::filesystem::create_directories(home / "runtime");
        // The runtime folder has to be for its owner alone (mode 0700); create_directories leaves
        // the mode to the umask.
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
} scratch_home;

}  // namespace
