// The store tests' temporary folder: HOME and the XDG folders point into it while it lives and
// back where they did once it has gone.
#include "test_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/tests/saved_environment.hpp"

namespace talvor::store::testing {
namespace {

TEST(TestFolder, PutsTheEnvironmentBackAsItWas) {
    const fw::testing::SavedEnvironment outside(
        {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"});
    setenv("HOME", "/home/before", 1);
    unsetenv("XDG_RUNTIME_DIR");
    {
        const TestFolder folder;
        EXPECT_EQ(std::getenv("HOME"), (folder.path() / "home").string());
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), (folder.path() / "runtime").string());
    }
    EXPECT_STREQ(std::getenv("HOME"), "/home/before");
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
}

}  // namespace
}  // namespace talvor::store::testing
