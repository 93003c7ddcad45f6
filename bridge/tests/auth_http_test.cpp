// The sign-in request proxy against a scripted loopback server: allow-list, origin rules,
// limits at their edges, answer shapes, redirects and time limits.
#include "bridge/auth_http.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "bridge/tests/test_http_server.hpp"

namespace talvor::bridge {
namespace {

using namespace std::chrono_literals;
using testing::ReceivedRequest;
using testing::Reply;
using testing::reply;
using testing::TestHttpServer;

// Fixture for the tests that send through auth_request. Each scripts a TestHttpServer, takes a
// configuration aimed at it from config_for, and checks the returned answer together with the
// requests the server saw. The address and body parsing rules are tested as plain functions,
// without a server.
class AuthRequest : public ::testing::Test {
  protected:
    // Keeps a proxy from the surrounding environment from coming between libcurl and the loopback
    // server.
    AuthRequest() { testing::clear_proxy_environment(); }

    // The 5 s limit only bounds a hanging test; tests about time limits shorten it in their own
    // copy.
    BridgeConfig config_for(const TestHttpServer& server) {
        BridgeConfig config;
        config.origin = server.origin();
        config.auth_timeout = 5s;
        return config;
    }
};

TEST(AuthEndpointUrl, OriginRules) {
    struct Case {
        const char* origin;
        const char* result;  // address, or the error code
    };
    const Case cases[] = {
        {"https://app.talvor.example", "https://app.talvor.example/api/auth/me"},
        {"https://app.talvor.example/", "https://app.talvor.example/api/auth/me"},
        {"https://app.talvor.example:8443", "https://app.talvor.example:8443/api/auth/me"},
        {"http://localhost:3000", "http://localhost:3000/api/auth/me"},
        {"http://127.0.0.1:3000", "http://127.0.0.1:3000/api/auth/me"},
        {"http://[::1]:3000", "http://[::1]:3000/api/auth/me"},
        {"http://app.talvor.example", "CONFIG_REQUIRED"},
        {"http://127.0.0.2", "CONFIG_REQUIRED"},
        {"https://app.talvor.example/app", "CONFIG_REQUIRED"},
        {"https://app.talvor.example/?x=1", "CONFIG_REQUIRED"},
        {"https://app.talvor.example/?", "CONFIG_REQUIRED"},
        {"https://app.talvor.example/#top", "CONFIG_REQUIRED"},
        {"https://user@app.talvor.example", "CONFIG_REQUIRED"},
        {"https://:secret@app.talvor.example", "CONFIG_REQUIRED"},
        {"ftp://app.talvor.example", "CONFIG_REQUIRED"},
        {"app.talvor.example", "CONFIG_REQUIRED"},
        {"", "CONFIG_REQUIRED"},
    };
    for (const auto& c : cases) {
        // The pair is a permitted one in each row, so the origin alone decides the outcome.
        const auto url = auth_endpoint_url(c.origin, "/api/auth/me", "GET");
        EXPECT_EQ(url ? *url : url.error(), c.result) << c.origin;
    }
    // The origin is judged before the pair.
    EXPECT_EQ(auth_endpoint_url("http://app.talvor.example", "/nope", "GET").error(),
              "CONFIG_REQUIRED");
}

TEST(AuthEndpointUrl, OnlyTheSixPairsPass) {
    const char* origin = "https://app.talvor.example";
    const std::pair<const char*, const char*> allowed[] = {
        {"GET", "/api/auth/me"},
        {"GET", "/api/auth/access"},
        {"POST", "/api/auth/login"},
        {"POST", "/api/auth/logout"},
        {"POST", "/api/auth/desktop/exchange"},
        {"HEAD", "/api/auth/desktop/start"},
    };
    for (const auto& [method, path] : allowed) {
        // Comparing an expected with a string is true only when it holds a value equal to that
        // string, so an error fails here too.
        EXPECT_EQ(auth_endpoint_url(origin, path, method),
                  std::string("https://app.talvor.example") + path)
            << method << " " << path;
    }
    // Method and path are matched together and as exact text. "/api/auth/me" is allowed for GET
    // but not for POST or HEAD, and a query, a trailing slash, a "." segment or a lower-case
    // method is enough to refuse the pair.
    const std::pair<const char*, const char*> refused[] = {
        {"get", "/api/auth/me"},
        {"POST", "/api/auth/me"},
        {"GET", "/api/auth/me?x=1"},
        {"GET", "/api/auth/me/"},
        {"GET", "/api/auth/desktop/start"},
        {"HEAD", "/api/auth/me"},
        {"GET", "/api/auth/./me"},
        {"GET", ""},
    };
    for (const auto& [method, path] : refused) {
        EXPECT_EQ(auth_endpoint_url(origin, path, method).error(), "VALIDATION_FAILED")
            << method << " " << path;
    }
}

TEST(AuthBody, ParsesOneJsonValueOrGivesNull) {
    // The nesting limit from both sides: 127 open arrays still parse, 128 give null.
    const std::string deep127 = std::string(127, '[') + std::string(127, ']');
    const std::string deep128 = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(parse_auth_body(" \n{\"a\":1}\t "), Json({{"a", 1}}));
    // Brackets inside a string are text and must not count towards the nesting depth.
    EXPECT_EQ(parse_auth_body("\"[[[[\""), Json("[[[["));
    EXPECT_TRUE(parse_auth_body(deep127).is_array());
    // In turn: no JSON, nothing at all, text after the value, a string with invalid UTF-8, a
    // leading byte order mark, and one level of nesting too many.
    for (std::string_view bad : {std::string_view("ok"), std::string_view(""),
                                 std::string_view("{} x"), std::string_view("\"\xC3\x28\""),
                                 std::string_view("\xEF\xBB\xBF{}"), std::string_view(deep128)}) {
        // Only the first 20 bytes are printed, as the nested case is 256 characters long.
        EXPECT_TRUE(parse_auth_body(bad).is_null()) << bad.substr(0, 20);
    }
}

TEST_F(AuthRequest, SendsTokenAndCompactBodyAndAnswersStatusBodyAndLoopback) {
    TestHttpServer server([](const ReceivedRequest&) {
        return reply(200, R"({"token":"t1"})", {"Content-Type: application/json"});
    });
    // The body is written with extra spaces and a line break so that the check on the sent text
    // can show it is serialised anew.
    const auto answer = auth_request({.path = "/api/auth/login",
                                      .method = "POST",
                                      .token = "abc",
                                      .body = Json::parse(R"({ "email" : "a@b.example",
                                                               "password": "pw é" })")},
                                     config_for(server));
    ASSERT_TRUE(answer) << answer.error();
    // Members in the answer's own order, not sorted by name.
    EXPECT_EQ(answer->dump(), R"({"status":200,"body":{"token":"t1"},"loopback":false})");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/auth/login");
    EXPECT_EQ(r.values("accept"), std::vector<std::string>{"application/json"});
    // The caller passes the bare token; the "Bearer " prefix is added on the way out.
    EXPECT_EQ(r.values("authorization"), std::vector<std::string>{"Bearer abc"});
    EXPECT_EQ(r.values("content-type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(r.body, "{\"email\":\"a@b.example\",\"password\":\"pw é\"}");
}

TEST_F(AuthRequest, WithoutTokenOrBodySendsNeitherHeader) {
    TestHttpServer server([](const ReceivedRequest&) { return reply(401, R"({"code":"X"})"); });
    const auto answer = auth_request({.path = "/api/auth/me", .method = "GET"}, config_for(server));
    // A 401 is an answer with a status, not an error, so the caller can read the service's own
    // code from the body.
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["status"], 401);
    EXPECT_EQ((*answer)["body"], fw::OrderedJson({{"code", "X"}}));
    const auto r = server.requests().at(0);
    EXPECT_TRUE(r.values("authorization").empty());
    EXPECT_TRUE(r.values("content-type").empty());
    // A request without a body may leave the length out or state zero; both are accepted.
    EXPECT_TRUE(r.values("content-length").empty() || r.values("content-length")[0] == "0");
    EXPECT_EQ(r.body, "");
}

TEST_F(AuthRequest, RefusalsHappenBeforeAnythingIsSent) {
    TestHttpServer server([](const ReceivedRequest&) { return reply(200, "{}"); });
    const auto config = config_for(server);
    struct Case {
        AuthRequestArgs args;
        const char* code;
    };
    // The long token is one byte over its limit of 16,384. The body of 16,383 characters gains two
    // quotes when serialised and comes to 16,385 bytes, also one too many. The token with a NUL is
    // built with an explicit length, because the literal alone would end at the NUL.
    const Case cases[] = {
        {{.path = "/api/auth/me", .method = "get"}, "VALIDATION_FAILED"},
        {{.path = "/api/other", .method = "GET"}, "VALIDATION_FAILED"},
        {{.path = "/api/auth/me", .method = "GET", .token = std::string(16'385, 't')},
         "VALIDATION_FAILED"},
        {{.path = "/api/auth/me", .method = "GET", .token = "abc\r\nX-Injected: 1"},
         "VALIDATION_FAILED"},
        {{.path = "/api/auth/me", .method = "GET", .token = std::string("a\0b", 3)},
         "VALIDATION_FAILED"},
        {{.path = "/api/auth/login", .method = "POST", .body = Json(std::string(16'383, 'x'))},
         "VALIDATION_FAILED"},
    };
    for (const auto& c : cases) {
        const auto answer = auth_request(c.args, config);
        ASSERT_FALSE(answer) << c.args.path;
        EXPECT_EQ(answer.error(), c.code) << c.args.path;
    }
    // A permitted pair with an origin that is not, to see the configuration error come through
    // auth_request.
    BridgeConfig unusable = config;
    unusable.origin = "http://app.talvor.example";
    EXPECT_EQ(auth_request({.path = "/api/auth/me", .method = "GET"}, unusable).error(),
              "CONFIG_REQUIRED");
    // Checked after all the refusals, so a single request sent by any of them would show.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AuthRequest, TokenAndBodyAtTheirLimitsAreSent) {
    TestHttpServer server([](const ReceivedRequest&) { return reply(200, ""); });
    // The longest token accepted, one byte shorter than the one refused above.
    const std::string token(16'384, 't');
    // A JSON string of 16,382 characters is 16,384 bytes once quoted.
    const Json body = std::string(16'382, 'x');
    const auto answer =
        auth_request({.path = "/api/auth/logout", .method = "POST", .token = token, .body = body},
                     config_for(server));
    ASSERT_TRUE(answer) << answer.error();
    // An empty response body is no JSON value, and is answered as null instead of failing the
    // call.
    EXPECT_TRUE((*answer)["body"].is_null());
    const auto r = server.requests().at(0);
    EXPECT_EQ(r.values("authorization").at(0), "Bearer " + token);
    EXPECT_EQ(r.body.size(), 16'384u);

    // An empty token still goes out as a bearer credential.
    ASSERT_TRUE(
        auth_request({.path = "/api/auth/me", .method = "GET", .token = ""}, config_for(server)));
    // The server has recorded two requests by now; back() is the one with the empty token.
    const auto last = server.requests().back().values("authorization");
    ASSERT_EQ(last.size(), 1u);
    // The blank after "Bearer" ends the header value and may be trimmed in transit, so both forms
    // pass.
    EXPECT_TRUE(last[0] == "Bearer" || last[0] == "Bearer ") << last[0];
}

TEST_F(AuthRequest, ResponseBodyLimitIsExact) {
    // A JSON string whose text is exactly the limit, and one byte more.
    const std::string at_limit = "\"" + std::string(1'048'574, 'a') + "\"";
    // The longer reply adds a space after the closing quote. That is still valid JSON, so only the
    // size can be the reason for its failure.
    TestHttpServer server([&](const ReceivedRequest& r) {
        return reply(200, r.target == "/api/auth/me" ? at_limit : at_limit + " ");
    });
    const auto ok = auth_request({.path = "/api/auth/me", .method = "GET"}, config_for(server));
    ASSERT_TRUE(ok) << ok.error();
    // 1,048,574 characters plus the two quotes make the limit of 1,048,576 bytes; the quotes are
    // gone after parsing.
    EXPECT_EQ((*ok)["body"].get<std::string>().size(), 1'048'574u);
    const auto over =
        auth_request({.path = "/api/auth/access", .method = "GET"}, config_for(server));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "AUTH_UNAVAILABLE");
}

TEST_F(AuthRequest, LoopbackFlagTakesTheFirstHeaderOnlyWhenExactlyOne) {
    struct Case {
        std::vector<std::string> headers;
        bool loopback;
    };
    // Blanks around the value are ignored, but the rest must be exactly "1": "01" and "true" do
    // not count. The last two rows swap the order of two headers to show that the first one
    // decides in both directions.
    const Case cases[] = {
        {{"x-talvor-desktop-loopback: 1"}, true},
        {{"X-Talvor-Desktop-Loopback:   1  "}, true},
        {{"x-talvor-desktop-loopback: true"}, false},
        {{"x-talvor-desktop-loopback: 01"}, false},
        {{"x-talvor-desktop-loopback: 0"}, false},
        {{}, false},
        {{"x-talvor-desktop-loopback: 1", "x-talvor-desktop-loopback: 0"}, true},
        {{"x-talvor-desktop-loopback: 0", "x-talvor-desktop-loopback: 1"}, false},
    };
    for (const auto& c : cases) {
        // The reply depends on the row, so each gets its own server; the handler's reference to c
        // ends with it.
        TestHttpServer server([&](const ReceivedRequest&) { return reply(204, "", c.headers); });
        const auto answer =
            auth_request({.path = "/api/auth/desktop/start", .method = "HEAD"}, config_for(server));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ((*answer)["status"], 204);
        // Without content in the answer the body member is still there, holding null.
        EXPECT_TRUE((*answer)["body"].is_null());
        EXPECT_EQ((*answer)["loopback"], c.loopback) << ::testing::PrintToString(c.headers);
    }
}

TEST_F(AuthRequest, HeadDoesNotWaitForTheDeclaredBody) {
    TestHttpServer server([](const ReceivedRequest&) {
        // Declares 50 bytes that never come and keeps the connection open. A client that waited
        // for them would run into the time limit, so a successful answer shows that the headers
        // alone were enough.
        return Reply{
            "HTTP/1.1 204 No Content\r\nContent-Length: 50\r\n"
            "x-talvor-desktop-loopback: 1\r\n\r\n",
            /*hold=*/true};
    });
    auto config = config_for(server);
    // Bounds the test if the client does wait for the missing bytes.
    config.auth_timeout = 3s;
    // A HEAD carries no content, so a body given with it stays home.
    for (const auto& body : {std::optional<Json>(), std::optional<Json>(Json{{"a", 1}})}) {
        const auto answer = auth_request(
            {.path = "/api/auth/desktop/start", .method = "HEAD", .body = body}, config);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ((*answer)["loopback"], true);
        EXPECT_EQ(server.requests().back().method, "HEAD");
        // In the second round a body was given, and the request still arrives without one; back()
        // picks the request of the current round.
        EXPECT_EQ(server.requests().back().body, "");
    }
}

TEST_F(AuthRequest, RedirectsAreReturnedNotFollowed) {
    TestHttpServer server(
        [](const ReceivedRequest&) { return reply(302, "", {"Location: /api/auth/access"}); });
    const auto answer = auth_request({.path = "/api/auth/me", .method = "GET"}, config_for(server));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["status"], 302);
    // Following the redirect would have added a second request, for "/api/auth/access".
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AuthRequest, StalledServiceRunsIntoTheTimeLimit) {
    // The second reply delivers a good status and the start of a body before it stalls. That must
    // fail like complete silence, so a partial answer is never passed on.
    const Reply stalls[] = {
        Reply{"", true},                                                     // nothing at all
        Reply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"a\"", true},  // half a body
    };
    for (const auto& stall : stalls) {
        TestHttpServer server([&](const ReceivedRequest&) { return stall; });
        auto config = config_for(server);
        // Short enough to keep the test quick, as each stall has to run the limit out.
        config.auth_timeout = 200ms;
        const auto answer = auth_request({.path = "/api/auth/me", .method = "GET"}, config);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "AUTH_UNAVAILABLE");
    }
}

TEST_F(AuthRequest, UnreachableServiceIsUnavailable) {
    // Declared outside the block below so that it outlives the server whose address it takes.
    BridgeConfig config;
    {
        // Lives only until the end of this block. Afterwards the configuration names a port that
        // was just in use but on which this server no longer listens.
        TestHttpServer server([](const ReceivedRequest&) { return reply(200, ""); });
        config = config_for(server);
    }
    const auto answer = auth_request({.path = "/api/auth/me", .method = "GET"}, config);
    // A failed connection gives the same error code as a time limit, so callers cannot tell the
    // two apart by it.
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "AUTH_UNAVAILABLE");
}

}  // namespace
}  // namespace talvor::bridge
