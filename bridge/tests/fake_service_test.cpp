// The bridge against the fake web service: password and browser sign-in through the real
// loopback listener, sign-out, and an API call to the echo endpoint.
#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "bridge/api_http.hpp"
#include "bridge/auth_http.hpp"
#include "bridge/loopback.hpp"
#include "bridge/tests/test_http_server.hpp"
#include "bridge/url.hpp"

namespace talvor::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fake web service as a child process on a free loopback port.
class FakeService {
  public:
    // Empty when the service cannot be started here (not installed).
    static std::unique_ptr<FakeService> start(std::string& why) {
        const fs::path dir = TALVOR_FAKE_SERVICE_DIR;
        // Checked before forking, so a machine without the service's packages gets a reason the
        // tests can print when they skip, instead of a failed start.
        if (!fs::exists(dir / "node_modules" / "tsx")) {
            why = "the fake web service is not installed (scripts/install-deps runs npm ci)";
            return nullptr;
        }
        int out[2];
        // Close-on-exec keeps both pipe ends out of the program that is run; only the copy dup2
        // puts on standard output crosses the exec, because dup2 clears the flag on the new
        // descriptor.
        if (pipe2(out, O_CLOEXEC) != 0)
            return nullptr;
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            // The script path and the tsx import are resolved from the working directory, so this
            // has to come before execlp. The child leaves with _exit so that it neither runs the
            // parent's exit handlers nor flushes its copied stdio buffers.
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            // Port 0 lets the system choose a free port, so the real one is known only from the
            // line the service prints, which read_origin picks up.
            execlp("node", "node", "--import", "tsx", "src/main.ts", "--port", "0", nullptr);
            _exit(127);
        }
        // The parent must drop its write end: otherwise a child that dies early would never
        // produce end of file and read_origin would sit out its full 30 seconds.
        close(out[1]);
        // From here the destructor owns the child and the read end, so the failed start below also
        // stops the process and closes the pipe when the pointer goes out of scope.
        auto service = std::unique_ptr<FakeService>(new FakeService(pid, out[0]));
        if (!service->read_origin()) {
            why = "the fake web service did not start (is node on PATH?)";
            return nullptr;
        }
        return service;
    }

    // Asks the child to end and then waits for it, so no zombie is left behind and the service is
    // gone before the test program goes on.
    ~FakeService() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        close(out_);
    }

    const std::string& origin() const { return origin_; }

  private:
    FakeService(pid_t pid, int out) : pid_(pid), out_(out) {}

    // Collects the child's output until the whole announcement line is there. A pipe may deliver
    // it in pieces, so the search runs over all text gathered so far, and the newline is required
    // to avoid taking half an origin.
    bool read_origin() {
        const std::string prefix = "fake-service listening on ";
        std::string text;
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            // The short poll only bounds each wait, so the 30 second deadline is looked at again
            // at least every 200 ms or so while the service is silent.
            if (poll(&p, 1, 200) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            // Zero is end of file, meaning the child closed its output, typically because it
            // exited; waiting longer could not help.
            if (n <= 0)
                return false;
            text.append(chunk, static_cast<std::size_t>(n));
            const auto at = text.find(prefix);
            const auto end = text.find('\n', at);
            if (at != std::string::npos && end != std::string::npos) {
                // The prefix is 26 bytes long: with it at 0 and the newline at 47, the origin is
                // the 47 - 0 - 26 = 21 characters from position 26.
                origin_ = text.substr(at + prefix.size(), end - at - prefix.size());
                return true;
            }
        }
        return false;
    }

    pid_t pid_;
    int out_;
    std::string origin_;
};

std::string base64url(const unsigned char* bytes, std::size_t length) {
    // The libsodium length counts the terminating NUL: 32 bytes give 43 characters plus one, so
    // 44. The resize below cuts the string back to the text itself.
    std::string out(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_URLSAFE_NO_PADDING), 0);
    sodium_bin2base64(out.data(), out.size(), bytes, length,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// 32 random bytes encode to exactly 43 base64url characters, the length the listener demands of a
// state.
std::string random_token() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return base64url(bytes, sizeof bytes);
}

// Hashes the verifier's text, not the random bytes behind it. The start address carries this
// digest and the verifier itself goes out only with the exchange, which lets the service tie the
// two requests together.
std::string challenge_of(const std::string& verifier) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                       verifier.size());
    return base64url(digest, sizeof digest);
}

// libcurl may call this several times for one page, so it appends. Returning any other count than
// the one received would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Plays the system browser: opens the start address and follows the service's redirect to
// the loopback listener. Gives the final page.
std::string open_in_browser(const std::string& address) {
    CURL* curl = curl_easy_init();
    std::string page;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page);
    // The result is not looked at: a failed transfer leaves the page empty or cut short, and the
    // caller's search for the page title then reports it.
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return page;
}

// One service process serves the whole suite, so what a test changes in it remains for the next;
// the configuration is built anew for each test.
class WithFakeService : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        testing::clear_proxy_environment();
        ASSERT_GE(sodium_init(), 0);
        // The raw static pointer takes over ownership here and TearDownTestSuite deletes it. A
        // null result is kept as well and makes SetUp skip each test with the stored reason.
        service_ = FakeService::start(why_).release();
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    void SetUp() override {
        if (!service_)
            GTEST_SKIP() << why_;
        config_.origin = service_->origin();
        config_.auth_timeout = 10s;
        config_.api_timeout = 10s;
    }

    // Sends one auth request and returns the answer with its status and body. An HTTP refusal such
    // as 401 is still an answer; only a missing answer fails the test here, and then the result is
    // a null Json.
    Json call(const std::string& method, const std::string& path,
              std::optional<std::string> token = std::nullopt,
              std::optional<Json> body = std::nullopt) {
        auto answer = auth_request({path, method, std::move(token), std::move(body)}, config_);
        EXPECT_TRUE(answer) << method << " " << path << ": " << answer.error();
        return answer ? Json(*answer) : Json();
    }

    static inline FakeService* service_ = nullptr;
    static inline std::string why_;
    BridgeConfig config_;
};

TEST_F(WithFakeService, PasswordSignInThenSignOutRevokesTheToken) {
    const Json wrong = call("POST", "/api/auth/login", std::nullopt,
                            Json{{"email", "ada@talvor.example"}, {"password", "nope"}});
    EXPECT_EQ(wrong["status"], 401);
    EXPECT_EQ(wrong["body"]["code"], "INVALID_CREDENTIALS");

    const Json login =
        call("POST", "/api/auth/login", std::nullopt,
             Json{{"email", "ada@talvor.example"}, {"password", "correct horse battery staple"}});
    ASSERT_EQ(login["status"], 200);
    const std::string token = login["body"]["token"];

    const Json me = call("GET", "/api/auth/me", token);
    EXPECT_EQ(me["status"], 200);
    EXPECT_EQ(me["body"]["user"]["email"], "ada@talvor.example");
    const Json access = call("GET", "/api/auth/access", token);
    EXPECT_EQ(access["body"]["code"], "ACCESS_APPROVED");
    EXPECT_EQ(access["body"]["user"]["userId"], me["body"]["user"]["id"]);

    EXPECT_EQ(call("POST", "/api/auth/logout", token)["status"], 200);
    // The same token gave 200 before the sign-out, so 401 shows that the service itself dropped
    // it.
    EXPECT_EQ(call("GET", "/api/auth/me", token)["status"], 401);
}

TEST_F(WithFakeService, BrowserSignInComesBackThroughTheLoopbackListener) {
    const Json probe = call("HEAD", "/api/auth/desktop/start");
    EXPECT_EQ(probe["status"], 204);
    EXPECT_EQ(probe["loopback"], true);

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> callbacks;
    AuthCallback slot;
    const std::string state = random_token();
    const std::string verifier = random_token();
    // The listener has to run before the start address is built, because the redirect address
    // holds the port it was given.
    const auto redirect = begin_auth_callback(slot, state, [&](const std::string& address) {
        std::lock_guard lock(mutex);
        callbacks.push_back(address);
        arrived.notify_all();
    });
    ASSERT_TRUE(redirect) << redirect.error();

    const std::string start = config_.origin + "/api/auth/desktop/start?" +
                              serialize_form({{"state", state},
                                              {"code_challenge", challenge_of(verifier)},
                                              {"redirect_uri", *redirect}});
    EXPECT_NE(open_in_browser(start).find("Continue in Talvor"), std::string::npos);
    {
        // The page can reach the browser before the callback has run, so its arrival is awaited
        // separately. The predicate also covers a callback that came before the wait began.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, 5s, [&] { return !callbacks.empty(); }));
    }
    const std::string& address = callbacks.at(0);
    ASSERT_TRUE(address.starts_with("talvor://auth/callback?")) << address;
    const auto pairs = parse_form(address.substr(address.find('?') + 1));
    // The address must hold the code and then the state and nothing else; the state must be the
    // very one this sign-in began with.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "code");
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"state", state}));

    const Json exchange = call("POST", "/api/auth/desktop/exchange", std::nullopt,
                               Json{{"code", pairs[0].second}, {"verifier", verifier}});
    ASSERT_EQ(exchange["status"], 200);
    const std::string token = exchange["body"]["token"];
    EXPECT_EQ(call("GET", "/api/auth/me", token)["status"], 200);
    // A code is good for one exchange only.
    const Json replay = call("POST", "/api/auth/desktop/exchange", std::nullopt,
                             Json{{"code", pairs[0].second}, {"verifier", verifier}});
    EXPECT_EQ(replay["status"], 400);
}

TEST_F(WithFakeService, ApiRequestReachesTheEchoEndpoint) {
    const auto answer =
        api_request({.path = "/api/echo/items?x=1",
                     .method = "PATCH",
                     .headers = {{"Content-Type", "application/json"}, {"X-Talvor-Account", "acc"}},
                     .body = R"({"a":1})"},
                    config_);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["status"], 200);
    EXPECT_EQ((*answer)["content_type"], "application/json");
    // Here the body comes back as text and needs parsing, whereas the auth calls above give it
    // already parsed.
    const Json echoed = Json::parse((*answer)["body"].get<std::string>());
    EXPECT_EQ(echoed["method"], "PATCH");
    EXPECT_EQ(echoed["path"], "/api/echo/items");
    EXPECT_EQ(echoed["query"], "x=1");
    // The test sets no Accept header, so this one must have been added on the way to the service.
    EXPECT_EQ(echoed["headers"]["accept"], "application/json");
    EXPECT_EQ(echoed["headers"]["x-talvor-account"], "acc");
    EXPECT_EQ(echoed["body"], R"({"a":1})");
}

}  // namespace
}  // namespace talvor::bridge
