// Opening an address with the desktop's handler: the handler starts with the end signals given
// back, whichever way it is found (the address's scheme, or what the address points at). Each
// case runs in a fresh process that holds the signals as the program does.
#include "framework/gtk/default_handler.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "framework/gtk/end_signals.hpp"

namespace fs = std::filesystem;
namespace gtk = talvor::fw::gtk;

namespace {

// A desktop entry whose program writes the signal mask it was started with beside it, named
// after the address's last part.
fs::path install_probe(const fs::path& base) {
    const fs::path script = base / "probe.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                             "grep '^SigBlk:' /proc/$$/status > \""
                          << base.string() << "/mask-$(basename \"$1\").part\"\n"
                          << "mv \"" << base.string() << "/mask-$(basename \"$1\").part\" \""
                          << base.string() << "/mask-$(basename \"$1\")\"\n";
    fs::permissions(script, fs::perms::owner_all);
    const fs::path applications = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
    fs::create_directories(applications);
    std::ofstream(applications / "talvor-probe.desktop")
        << "[Desktop Entry]\nType=Application\nName=Probe\nExec=" << script.string()
        << " %u\nMimeType=text/plain;x-scheme-handler/talvorprobe;\n";
    const fs::path config(std::getenv("XDG_CONFIG_HOME"));
    fs::create_directories(config);
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\ntext/plain=talvor-probe.desktop\n"
           "x-scheme-handler/talvorprobe=talvor-probe.desktop\n";
    return base;
}

// The mask the probe reported for `name`, once it has (empty when it never did).
std::string mask_reported(const fs::path& base, const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(base / ("mask-" + name));
        std::string line;
        if (in && std::getline(in, line))
            return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// Exits 0 when the handler started for `url` had none of the three signals blocked.
[[noreturn]] void expect_handler_unblocked(const std::string& kind) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(120);
    gtk::hold_end_signals();
    // The system's type database tells a text file by its name; its handlers stay out of reach
    // (the probe is the default in the person's own list).
    setenv("XDG_DATA_DIRS", "/usr/share", 1);
    const fs::path base = fs::path(std::getenv("HOME")) / ("default-handler-" + kind);
    fs::create_directories(base);
    install_probe(base);
    std::string url;
    std::string name;
    if (kind == "scheme") {
        url = "talvorprobe:by-scheme";
        name = "talvorprobe:by-scheme";
    } else {
        // No handler for the "file" scheme: found by the file's type.
        const fs::path file = base / "note.txt";
        std::ofstream(file) << "plain text\n";
        GError* error = nullptr;
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
        url = uri;
        g_free(uri);
        name = "note.txt";
    }
    GError* error = nullptr;
    if (!gtk::launch_default_handler(url, &error)) {
        std::fprintf(stderr, "not launched: %s\n", error ? error->message : "?");
        std::_Exit(2);
    }
    const std::string mask = mask_reported(base, name);
    if (mask.empty())
        std::_Exit(3);
    // "SigBlk:\t0000000000004003" in hexadecimal, bit n - 1 for signal n.
    const unsigned long long bits =
        std::stoull(mask.substr(mask.find_first_of("0123456789abcdef")), nullptr, 16);
    const unsigned long long ends =
        (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));
    std::_Exit((bits & ends) == 0 ? 0 : 4);
}

TEST(DefaultHandler, StartsTheHandlerWithTheEndSignalsGivenBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* kind : {"scheme", "file-type"}) {
        SCOPED_TRACE(kind);
        EXPECT_EXIT(expect_handler_unblocked(kind), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
