// A fresh temporary folder per test, with HOME and the XDG folders pointed into it so that
// nothing a test runs can reach the real home folder; they point where they did once it goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/tests/saved_environment.hpp"

namespace talvor::store::testing {

class TestFolder {
  public:
    TestFolder() {
        const char* base = std::getenv("TALVOR_TEST_TMP");
        std::filesystem::path parent =
            base != nullptr && *base != '\0' ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / "core-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
        setenv("HOME", (path_ / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path_ / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (path_ / "runtime").c_str(), 1);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    const std::filesystem::path& path() const { return path_; }

  private:
    // Put back after the folder is removed, as the last member to go.
    fw::testing::SavedEnvironment environment_{"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                               "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
    std::filesystem::path path_;
};

}  // namespace talvor::store::testing
