// The update tests' own set-up: the environment a test points into its folder, which goes when
// the test ends, points back where it did afterwards.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/tests/saved_environment.hpp"
#include "update_fixture.hpp"

namespace talvor::updates::testing {
namespace {

// One test of the update facility, run by hand: set up, nothing, torn down.
class OneTest : public UpdateTest {
  public:
    using UpdateTest::SetUp;
    using UpdateTest::TearDown;
    void TestBody() override {}
};

// A later test in the same process, or a child it starts (a death test's), must find a temporary
// folder that exists: each variable is put back, and one that was unset is unset again.
TEST(UpdateFixture, PutsTheEnvironmentBackAsItWas) {
    const fw::testing::SavedEnvironment outside(
        {"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR"});
    setenv("HOME", "/home/before", 1);
    setenv("XDG_CACHE_HOME", "/home/before/.cache", 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("TMPDIR");
    {
        OneTest test;
        test.SetUp();
        ASSERT_NE(std::getenv("TMPDIR"), nullptr);  // the test's own folder meanwhile
        test.TearDown();
    }
    EXPECT_STREQ(std::getenv("HOME"), "/home/before");
    EXPECT_STREQ(std::getenv("XDG_CACHE_HOME"), "/home/before/.cache");
    EXPECT_EQ(std::getenv("XDG_DATA_HOME"), nullptr);
    EXPECT_EQ(std::getenv("TMPDIR"), nullptr);
}

}  // namespace
}  // namespace talvor::updates::testing
