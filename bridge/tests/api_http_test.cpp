// The API request proxy against a scripted loopback server: path resolution, the method and
// header allow-lists, limits at their edges, the answer's content type and text, time limits.
#include "bridge/api_http.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "bridge/tests/test_http_server.hpp"
#include "framework/task_pool.hpp"
#include "framework/tests/silent_name_server.hpp"

namespace talvor::bridge {
namespace {

using namespace std::chrono_literals;
using testing::ReceivedRequest;
using testing::Reply;
using testing::reply;
using testing::TestHttpServer;

// Fixture for the tests that really send. Each one scripts a TestHttpServer, points a BridgeConfig
// at it through config_for, calls api_request, and then compares both the answer and the requests
// the server recorded. The tests of api_endpoint_url and api_time_limit are plain TESTs because
// those functions need no server.
class ApiRequest : public ::testing::Test {
  protected:
    // libcurl reads proxy settings from environment variables, so a proxy set on the build machine
    // could otherwise take the loopback requests away from the test server. googletest builds the
    // fixture anew for each test, so this runs before each body.
    ApiRequest() { testing::clear_proxy_environment(); }

    // Five seconds keeps a hanging call from holding up the test run. The sync limit keeps its
    // default here, and tests about time limits change the returned copy.
    static BridgeConfig config_for(const TestHttpServer& server) {
        BridgeConfig config;
        config.origin = server.origin();
        config.api_timeout = 5s;
        config.api_sessions_timeout = 5s;
        return config;
    }
};

TEST(ApiEndpointUrl, KeepsEveryAddressUnderApi) {
    const char* origin = "https://app.talvor.example";
    struct Case {
        const char* path;
        const char* result;  // address, or the error code
    };
    // The first seven rows pass, the rest are refused. What counts is the resolved path:
    // "/api/%2e%2e/api/x" leaves /api/ and comes back, so it passes, while in "/api/x/../../admin"
    // the first ".." removes x and the second removes api, leaving /admin. A backslash is refused
    // even where the result would stay under /api/, as in "/api/x\y", and so is a fragment, even
    // an empty one.
    const Case cases[] = {
        {"/api/", "https://app.talvor.example/api/"},
        {"/api/sync/push?since=5&x=a b",
         "https://app.talvor.example/api/sync/push?since=5&x=a%20b"},
        {"/api/./sync", "https://app.talvor.example/api/sync"},
        {"/api/a b", "https://app.talvor.example/api/a%20b"},
        {"/api/a/../b", "https://app.talvor.example/api/b"},
        {"/api/%2e%2e/api/x", "https://app.talvor.example/api/x"},
        {"/api//x", "https://app.talvor.example/api//x"},
        {"/api", "VALIDATION_FAILED"},
        {"/apix/", "VALIDATION_FAILED"},
        {"/api-x", "VALIDATION_FAILED"},
        {"api/x", "VALIDATION_FAILED"},
        {"", "VALIDATION_FAILED"},
        {"/API/x", "VALIDATION_FAILED"},
        {"/api/..", "VALIDATION_FAILED"},
        {"/api/../admin", "VALIDATION_FAILED"},
        {"/api/%2e%2e/admin", "VALIDATION_FAILED"},
        {"/api/%2E./admin", "VALIDATION_FAILED"},
        {"/api/x/../../admin", "VALIDATION_FAILED"},
        {"/api/\t../admin", "VALIDATION_FAILED"},
        {"/api/\\..\\admin", "VALIDATION_FAILED"},
        {"/api/x\\y", "VALIDATION_FAILED"},
        {"/api/x#frag", "VALIDATION_FAILED"},
        {"/api/x?q#", "VALIDATION_FAILED"},
    };
    for (const auto& c : cases) {
        // Folds both outcomes into one string, so a single column can hold either the address or
        // the error code.
        const auto url = api_endpoint_url(origin, c.path);
        EXPECT_EQ(url ? *url : url.error(), c.result) << c.path;
    }
    // The path is fine here; the origin fails because it carries a path of its own.
    EXPECT_EQ(api_endpoint_url("https://app.talvor.example/base", "/api/x").error(),
              "CONFIG_REQUIRED");
    // Both arguments are bad, and the origin's code is the one reported, so the origin is judged
    // before the path.
    EXPECT_EQ(api_endpoint_url("http://app.talvor.example", "nope").error(), "CONFIG_REQUIRED");
}

TEST(ApiTimeLimit, SessionsAndSyncPathsGetTheShortLimit) {
    BridgeConfig config;
    // Differs from the 20 s default on purpose: with the default, sync and sessions paths would
    // share one limit and the table could not tell them apart.
    config.api_sync_timeout = 15s;
    struct Case {
        const char* path;
        std::chrono::milliseconds limit;
    };
    // The limit follows the path text as given, before resolution, so "/api/./ai/sessions" gets
    // the general 180 s. The sessions rule is a bare prefix, which is why "/api/ai/sessionsx" also
    // gets 20 s, whereas "/api/sync" without a further segment does not count as a sync path.
    const Case cases[] = {
        {"/api/ai/sessions", 20s},        {"/api/ai/sessions/abc/messages", 20s},
        {"/api/ai/sessionsx", 20s},       {"/api/ai/session", 180s},
        {"/api/ai/chat", 180s},           {"/api/./ai/sessions", 180s},
        {"/api/sync/push", 15s},          {"/api/sync/pull", 15s},
        {"/api/sync/capabilities", 15s},  {"/api/account/settings", 15s},
        {"/api/account/appearance", 15s}, {"/api/sync", 180s},
        {"/api/account/tokens", 180s},    {"/api/./sync/push", 180s},
        {"/api/auth/me", 180s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api_time_limit(c.path, config), c.limit) << c.path;
    // The default sync limit, seen without the override above.
    EXPECT_EQ(api_time_limit("/api/sync/push", BridgeConfig{}), 20s);
}

TEST_F(ApiRequest, RefusalsComeInOrderAndBeforeAnythingIsSent) {
    TestHttpServer server([](const ReceivedRequest&) { return reply(200, "{}"); });
    const auto config = config_for(server);
    // Usable except for the path in its origin, so rows using it show where the origin check
    // stands among the others.
    BridgeConfig unusable = config;
    unusable.origin = "https://app.talvor.example/app";
    struct Case {
        ApiRequestArgs args;
        // Points at one of the two configurations above, which both outlive the table.
        const BridgeConfig* config;
        const char* code;
    };
    // One byte over the longest header value, 16,384 bytes, which the next test sends
    // successfully.
    const std::string long_value(16'385, 'v');
    // Apart from the two rows that use the unusable origin to show the order, each row breaks one
    // rule. Accept is refused from the caller because api_request sets it itself. The execution
    // header is tied to the exact path "/api/ai/chat" and the exact value "local": a query string
    // or a capital L is enough to refuse it. The last body is one byte over 1,048,576.
    const Case cases[] = {
        {{.path = "/api/x", .method = "HEAD"}, &config, "VALIDATION_FAILED"},
        {{.path = "/api/x", .method = "OPTIONS"}, &config, "VALIDATION_FAILED"},
        {{.path = "/api/x", .method = "get"}, &config, "VALIDATION_FAILED"},
        // The method is judged before the origin, the origin before the path.
        {{.path = "/api/x", .method = "get"}, &unusable, "VALIDATION_FAILED"},
        {{.path = "/nope", .method = "GET"}, &unusable, "CONFIG_REQUIRED"},
        {{.path = "/api/../x", .method = "GET"}, &config, "VALIDATION_FAILED"},
        {{.path = "/api/x", .method = "GET", .headers = {{"Accept", "text/html"}}},
         &config,
         "VALIDATION_FAILED"},
        {{.path = "/api/x", .method = "GET", .headers = {{"Cookie", "a=b"}}},
         &config,
         "VALIDATION_FAILED"},
        {{.path = "/api/x", .method = "POST", .headers = {{"Content-Length", "1"}}},
         &config,
         "VALIDATION_FAILED"},
        {{.path = "/api/x", .method = "GET", .headers = {{"x-talvor-execution", "local"}}},
         &config,
         "VALIDATION_FAILED"},
        {{.path = "/api/ai/chat?x=1",
          .method = "POST",
          .headers = {{"x-talvor-execution", "local"}}},
         &config,
         "VALIDATION_FAILED"},
        {{.path = "/api/ai/chat", .method = "POST", .headers = {{"x-talvor-execution", "Local"}}},
         &config,
         "VALIDATION_FAILED"},
        {{.path = "/api/x", .method = "GET", .headers = {{"authorization", long_value}}},
         &config,
         "VALIDATION_FAILED"},
        {{.path = "/api/x",
          .method = "GET",
          .headers = {{"authorization", "Bearer a\r\nX-Injected: 1"}}},
         &config,
         "VALIDATION_FAILED"},
        {{.path = "/api/x", .method = "GET", .headers = {{"x-talvor-account", "a\nb"}}},
         &config,
         "VALIDATION_FAILED"},
        {{.path = "/api/x", .method = "GET", .headers = {{"x-talvor-account", "a\x7f"}}},
         &config,
         "VALIDATION_FAILED"},
        {{.path = "/api/x", .method = "POST", .body = std::string(1'048'577, 'b')},
         &config,
         "VALIDATION_FAILED"},
    };
    for (const auto& c : cases) {
        const auto answer = api_request(c.args, *c.config);
        // Stops here on an unexpected answer, since reading error() needs an expected that holds
        // an error.
        ASSERT_FALSE(answer) << c.args.method << " " << c.args.path;
        EXPECT_EQ(answer.error(), c.code) << c.args.method << " " << c.args.path;
    }
    // One check after the loop covers all rows: had any of them been sent, the server would have
    // recorded it.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ApiRequest, SendsAdmittedHeadersLowerCasedAndTheBodyAsItIs) {
    TestHttpServer server([](const ReceivedRequest&) {
        return reply(201, "{\"ok\":true}", {"Content-Type: application/json; charset=utf-8"});
    });
    // Exactly at the header value limit, so it must pass whole.
    const std::string max_value(16'384, 'v');
    // The content type is given twice in different spellings to show that lower-casing does not
    // merge entries. The tab inside the authorization value is admitted, unlike the line breaks
    // and the 0x7F byte refused above.
    const auto answer = api_request({.path = "/api/ai/chat",
                                     .method = "POST",
                                     .headers = {{"Content-Type", "text/plain"},
                                                 {"content-type", "application/json"},
                                                 {"Authorization", "Bearer t\tok"},
                                                 {"X-Talvor-Account", max_value},
                                                 {"x-talvor-execution", "local"}},
                                     .body = "{\"q\": \"é\"}"},
                                    config_for(server));
    ASSERT_TRUE(answer) << answer.error();
    // Members in the answer's own order, not sorted by name.
    EXPECT_EQ(answer->dump(), R"({"status":201,"body":"{\"ok\":true}",)"
                              R"("content_type":"application/json; charset=utf-8"})");
    // at(0) throws when nothing arrived, which fails the test instead of reading past the end.
    const auto r = server.requests().at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/ai/chat");
    // The caller passed no Accept header; this one is added by api_request.
    EXPECT_EQ(r.values("accept"), std::vector<std::string>{"application/json"});
    // Both entries arrive, in the order the caller gave them.
    EXPECT_EQ(r.values("content-type"),
              (std::vector<std::string>{"text/plain", "application/json"}));
    EXPECT_EQ(r.values("authorization"), std::vector<std::string>{"Bearer t\tok"});
    EXPECT_EQ(r.values("x-talvor-account"), std::vector<std::string>{max_value});
    EXPECT_EQ(r.values("x-talvor-execution"), std::vector<std::string>{"local"});
    // libcurl can add "Expect: 100-continue" to an upload by itself and then wait for the server's
    // go-ahead, so its absence is checked.
    EXPECT_TRUE(r.values("expect").empty());
    // Collects the names as they were recorded, because the spelling on the wire is what the two
    // loops below compare: the lower-case form must be present and the caller's capitalised form
    // absent.
    std::vector<std::string> names;
    for (const auto& header : r.headers)
        names.push_back(header.first);
    for (const char* sent : {"content-type", "authorization", "x-talvor-account"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), sent), names.end()) << sent;
    }
    for (const char* unsent : {"Content-Type", "Authorization", "X-Talvor-Account"}) {
        EXPECT_EQ(std::find(names.begin(), names.end(), unsent), names.end()) << unsent;
    }
    // The body is text to this proxy and is not parsed or reformatted: the space after the colon
    // and the two-byte é come through unchanged.
    EXPECT_EQ(r.body, "{\"q\": \"é\"}");
}

TEST_F(ApiRequest, BodiesAtTheEdges) {
    TestHttpServer server([](const ReceivedRequest&) { return reply(200, ""); });
    const auto config = config_for(server);
    // At the limit, without a content type of its own: none is added.
    ASSERT_TRUE(api_request(
        {.path = "/api/x", .method = "PUT", .body = std::string(1'048'576, 'b')}, config));
    // An empty text is an empty body; an absent one is no body.
    ASSERT_TRUE(api_request({.path = "/api/x", .method = "DELETE", .body = ""}, config));
    ASSERT_TRUE(api_request({.path = "/api/x", .method = "PATCH"}, config));
    const auto requests = server.requests();
    // The indexes below rely on this count; the calls ran one after another, so requests stand in
    // call order.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body.size(), 1'048'576u);
    // libcurl labels POST data as a form unless told otherwise, so a body without a content type
    // must have that default suppressed.
    EXPECT_TRUE(requests[0].values("content-type").empty());
    EXPECT_EQ(requests[1].method, "DELETE");
    // The empty text is still declared as a body of length zero.
    EXPECT_EQ(requests[1].values("content-length"), std::vector<std::string>{"0"});
    EXPECT_EQ(requests[2].method, "PATCH");
    EXPECT_TRUE(requests[2].values("content-type").empty());
    EXPECT_EQ(requests[2].body, "");
}

TEST_F(ApiRequest, PathsGoOutResolved) {
    TestHttpServer server([](const ReceivedRequest&) { return reply(200, ""); });
    const auto config = config_for(server);
    ASSERT_TRUE(api_request({.path = "/api/./sync/a b?since=1&x=%41", .method = "GET"}, config));
    // What goes out is the resolved address: the "." segment is gone and the space is "%20", while
    // "%41" in the query stays encoded instead of turning into "A".
    EXPECT_EQ(server.requests().at(0).target, "/api/sync/a%20b?since=1&x=%41");
}

TEST_F(ApiRequest, ContentTypeOfTheAnswer) {
    struct Case {
        std::vector<std::string> headers;
        const char* content_type;
    };
    // A missing header and a value with non-ASCII bytes both fall back to "application/json". A
    // tab inside the value is kept, and of two headers the first counts.
    const Case cases[] = {
        {{}, "application/json"},
        {{"Content-Type: text/plain; charset=utf-8"}, "text/plain; charset=utf-8"},
        {{"content-type: text/x\tweird"}, "text/x\tweird"},
        {{"Content-Type: text/plain; name=\xC3\xA9"}, "application/json"},
        {{"Content-Type: text/a", "Content-Type: text/b"}, "text/a"},
    };
    for (const auto& c : cases) {
        // A new server per row, as the reply differs. The handler refers to c, which is valid for
        // as long as this server lives.
        TestHttpServer server([&](const ReceivedRequest&) { return reply(200, "x", c.headers); });
        const auto answer = api_request({.path = "/api/x", .method = "GET"}, config_for(server));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ((*answer)["content_type"], c.content_type);
    }
}

TEST_F(ApiRequest, EveryStatusIsAnAnswerAndRedirectsAreNotFollowed) {
    // The redirect points at a target that answers 500, so following it would show up in the
    // status as well as in the request count.
    TestHttpServer server([](const ReceivedRequest& r) {
        if (r.target == "/api/fail")
            return reply(500, R"({"code":"BOOM"})");
        return reply(302, "", {"Location: /api/fail"});
    });
    const auto failed = api_request({.path = "/api/fail", .method = "GET"}, config_for(server));
    // A 500 from the service is a successful call that carries the status; the error side is for
    // requests refused or not completed.
    ASSERT_TRUE(failed) << failed.error();
    EXPECT_EQ((*failed)["status"], 500);
    EXPECT_EQ((*failed)["body"], R"({"code":"BOOM"})");
    const auto moved = api_request({.path = "/api/old", .method = "GET"}, config_for(server));
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ((*moved)["status"], 302);
    // One request for each of the two calls; a followed redirect would have made a third.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ApiRequest, ResponseMustFitTheLimitAndBeUtf8) {
    const std::string at_limit(16'777'216, 'a');
    TestHttpServer server([&](const ReceivedRequest& r) {
        if (r.target == "/api/big")
            return reply(200, at_limit);
        if (r.target == "/api/bigger")
            return reply(200, at_limit + "a");
        // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it, so the text is
        // invalid. The 404 itself would be an ordinary answer, so the failure comes from the body.
        return reply(404, "\xC3\x28");
    });
    const auto config = config_for(server);
    const auto big = api_request({.path = "/api/big", .method = "GET"}, config);
    ASSERT_TRUE(big) << big.error();
    EXPECT_EQ((*big)["body"].get<std::string>().size(), 16'777'216u);
    // A body one byte too long fails the call as a whole; it is not cut to the limit.
    EXPECT_EQ(api_request({.path = "/api/bigger", .method = "GET"}, config).error(),
              "API_UNAVAILABLE");
    EXPECT_EQ(api_request({.path = "/api/latin1", .method = "GET"}, config).error(),
              "API_UNAVAILABLE");
}

TEST_F(ApiRequest, StalledSessionAndSyncCallsRunIntoTheirShortLimit) {
    TestHttpServer server([](const ReceivedRequest&) {
        // Announces 100 bytes, sends one and holds the connection open, so the call can end only
        // by giving up.
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{", true};
    });
    auto config = config_for(server);
    config.api_sessions_timeout = 200ms;
    config.api_sync_timeout = 200ms;
    // The first path falls under the sessions limit, the other two under the sync limit.
    for (const char* path : {"/api/ai/sessions/1", "/api/sync/push", "/api/account/settings"}) {
        const auto answer = api_request({.path = path, .method = "POST", .body = "{}"}, config);
        ASSERT_FALSE(answer) << path;
        EXPECT_EQ(answer.error(), "API_UNAVAILABLE") << path;
    }
}

// The program ends while a call waits for a service that does not answer: the call gives up
// at once rather than hold the end for the rest of its own limit.
TEST_F(ApiRequest, AStalledCallGivesUpWhenTheProgramEnds) {
    TestHttpServer server([](const ReceivedRequest&) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{", true};
    });
    auto config = config_for(server);
    // Far longer than the 10 s allowed for the shutdown below, so the call cannot pass the test by
    // reaching its own limit.
    config.api_timeout = 180s;
    fw::TaskPool pool(1);
    // Carries the outcome from the pool's thread back to the test, which may look at it only after
    // the shutdown.
    std::promise<std::string> answered;
    auto answer = answered.get_future();
    std::promise<void> started;
    ASSERT_TRUE(pool.spawn([&] {
        // Set before the blocking call, as the test thread waits for it and the call does not
        // return until the shutdown.
        started.set_value();
        const auto got = api_request({.path = "/api/tasks", .method = "GET"}, config);
        answered.set_value(got ? std::string("an answer") : got.error());
    }));
    started.get_future().wait();
    // Let the request reach the server before the program ends.
    for (int i = 0; i < 500 && server.requests().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    // Without a recorded request the shutdown would not be interrupting a stalled call, and the
    // test would prove nothing.
    ASSERT_FALSE(server.requests().empty());
    EXPECT_TRUE(pool.shutdown_within(10s)) << "the call held the end of the program";
    // A wait of zero only asks whether the outcome is there. Asserting it first keeps get() from
    // blocking for good if the task never finished.
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(answer.get(), "API_UNAVAILABLE");
}

// The same while the service's name is still being looked up: libcurl's resolver thread would
// hold the call until the name server's own time limit. Runs in a process of its own, where no
// name server answers.
TEST(ApiRequestLookup, ACallStillLookingUpTheServiceGivesUpWhenTheProgramEnds) {
    // This test does not use the fixture, so it has to clear the proxy settings itself.
    testing::clear_proxy_environment();
    BridgeConfig config;
    // A host name instead of the loopback address, since the call must get stuck in the lookup.
    config.origin = "https://app.talvor.example";
    config.api_timeout = 180s;
    // The lambda reports true only for the expected error, so an answer or another code counts as
    // a failure.
    fw::testing::expect_to_give_up_while_looking_up([&] {
        const auto got = api_request({.path = "/api/tasks", .method = "GET"}, config);
        return !got && got.error() == "API_UNAVAILABLE";
    });
}

}  // namespace
}  // namespace talvor::bridge
