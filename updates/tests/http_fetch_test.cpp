// The update facility's transfer when the program ends under it.
#include "updates/http_fetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "framework/tests/silent_name_server.hpp"

namespace talvor::updates {
namespace {

using namespace std::chrono_literals;

// A release check still looking up the release host when the program ends gives up at once:
// libcurl's resolver thread would hold it until the name server's own time limit. Runs in a
// process of its own, where no name server answers.
TEST(Fetch, AFetchStillLookingUpTheHostGivesUpWhenTheProgramEnds) {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    fw::testing::expect_to_give_up_while_looking_up([] {
        FetchRequest request;
        request.url = "https://releases.talvor.example/feed.json";
        request.timeout = 180s;
        return !fetch(request, {}, [](std::span<const char>) { return true; });
    });
}

}  // namespace
}  // namespace talvor::updates
