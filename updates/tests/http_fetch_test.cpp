// The update facility's transfer when the program ends under it.
#include "updates/http_fetch.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "framework/task_pool.hpp"
#include "framework/tests/silent_name_server.hpp"

namespace talvor::updates {
namespace {

using namespace std::chrono_literals;

// A release check still looking up the release host when the program ends gives up at once:
// libcurl's resolver thread would hold it until the name server's own time limit. Runs in a
// process of its own, where no name server answers.
TEST(Fetch, AFetchStillLookingUpTheHostGivesUpWhenTheProgramEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int status = -1;
    EXPECT_EXIT(
        {
            for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                unsetenv(name);
            fw::testing::SilentNameServer names;
            if (!names.start())
                std::_Exit(fw::testing::no_namespaces_status);
            fw::TaskPool pool(1);
            std::promise<bool> answered;
            auto answer = answered.get_future();
            if (!pool.spawn([&] {
                    FetchRequest request;
                    request.url = "https://releases.talvor.example/feed.json";
                    request.timeout = 180s;
                    const auto got = fetch(request, {}, [](std::span<const char>) { return true; });
                    answered.set_value(got.has_value());
                }))
                std::_Exit(2);
            if (!names.asked_within(20s))
                std::_Exit(3);
            if (!pool.shutdown_within(10s))
                std::_Exit(4);  // the fetch held the end of the program
            std::_Exit(answer.get() ? 5 : 0);
        },
        [&](int code) {
            status = code;
            return true;
        },
        "");
    if (WIFEXITED(status) && WEXITSTATUS(status) == fw::testing::no_namespaces_status)
        GTEST_SKIP() << "no mount and network namespaces here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace talvor::updates
