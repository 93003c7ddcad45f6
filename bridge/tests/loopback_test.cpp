// The loopback sign-in listener: the request rules as a table, then real sockets for the
// answer, the single event, the head deadline, cancelling, replacing and the lifetime.
#include "bridge/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/callback_page.hpp"

namespace talvor::bridge {
namespace {

using namespace std::chrono_literals;

// Each of these is 43 base64url characters, the form is_callback_token wants. The third is well
// formed too, so a request carrying it is refused for not matching the state and not for its
// shape.
const std::string state = "S7aTe_-0123456789abcdefghijklmnopqrstuvwxyz";
const std::string code = "C0de_-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789a";
const std::string other = "Zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";

// Builds a GET whose Host header names the given port. `extra` goes in just before the closing
// blank line, so it must consist of whole header lines that each end in CRLF.
std::string request(std::string_view target, std::uint16_t port, std::string_view extra = "",
                    std::string_view version = "HTTP/1.1") {
    return "GET " + std::string(target) + " " + std::string(version) +
           "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + std::string(extra) + "\r\n";
}

std::string valid_target() {
    return "/auth/callback?code=" + code + "&state=" + state;
}

// The address handed to the app puts the code first and the state second, whatever order the
// request used.
std::string expected_address() {
    return "talvor://auth/callback?code=" + code + "&state=" + state;
}

TEST(CallbackToken, IsExactly43Base64UrlBytes) {
    EXPECT_TRUE(is_callback_token(state));
    EXPECT_TRUE(is_callback_token(code));
    // The first two are 42 and 44 characters long. The next three have the right length but end in
    // a byte outside the URL-safe alphabet. The accented one is 41 characters plus a two-byte
    // UTF-8 letter, so it counts 43 bytes and can be refused only for its content.
    for (const std::string& bad :
         {state.substr(1), state + "A", state.substr(1) + "+", state.substr(1) + "/",
          state.substr(1) + "=", state.substr(2) + "é", std::string()}) {
        EXPECT_FALSE(is_callback_token(bad)) << bad;
    }
}

TEST(CallbackRequest, AcceptsOnlyTheStrictCallback) {
    const std::uint16_t port = 49152;
    const std::string host = "Host: 127.0.0.1:49152\r\n";
    const std::string target = valid_target();
    struct Case {
        std::string head;
        bool accepted;
    };
    // The accepted rows show what may vary: HTTP/1.0, the order of the two parameters, percent
    // escapes, the case of the Host name, blanks around its value, and bytes after the head. In
    // the escape row %5f stands for the underscore at index 4 of `code` and %73 for the s of
    // state, so decoding must restore the plain values. The refused rows mostly change one thing
    // in a valid request, such as a repeated Host, port 49153 instead of 49152, or a
    // Content-Length of 00 where 0 passes.
    const Case cases[] = {
        {request(target, port), true},
        {request(target, port, "", "HTTP/1.0"), true},
        {request("/auth/callback?state=" + state + "&code=" + code, port), true},
        {request("/auth/callback?code=" + code.substr(0, 4) + "%5f" + code.substr(5) +
                     "&%73tate=" + state,
                 port),
         code[4] == '_'},
        {request(target, port, "Content-Length: 0\r\nUser-Agent: x\r\n"), true},
        {"GET " + target + " HTTP/1.1\r\nHOST:  \t127.0.0.1:49152 \r\n\r\n", true},
        {request(target, port) + "trailing bytes", true},
        {request(target, port, "", "HTTP/2"), false},
        {request(target, port, "", "http/1.1"), false},
        {"get " + target + " HTTP/1.1\r\n" + host + "\r\n", false},
        {"POST " + target + " HTTP/1.1\r\n" + host + "\r\n", false},
        {"GET  " + target + " HTTP/1.1\r\n" + host + "\r\n", false},
        {"GET " + target + " HTTP/1.1 \r\n" + host + "\r\n", false},
        {"GET " + target + " HTTP/1.1\r\n\r\n", false},
        {"GET " + target + " HTTP/1.1\r\nHost: localhost:49152\r\n\r\n", false},
        {"GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:49153\r\n\r\n", false},
        {"GET " + target + " HTTP/1.1\r\n" + host + host + "\r\n", false},
        {"GET " + target + " HTTP/1.1\r\nHost : 127.0.0.1:49152\r\n\r\n", false},
        {request(target, port, "Content-Length: 00\r\n"), false},
        {request(target, port, "Content-Length: 5\r\n") + "hello", false},
        {request(target, port, "Transfer-Encoding: chunked\r\n"), false},
        {request(target, port, "NoColonHere\r\n"), false},
        {request(target, port, "X-Bad: \xC3\x28\r\n"), false},
        {request(target + "&code=" + code, port), false},
        {request(target + "&extra=1", port), false},
        {request("/auth/callback?code=" + code, port), false},
        {request("/auth/callback?code=" + code + "&state=" + other, port), false},
        {request("/auth/callback?code=" + code.substr(1) + "&state=" + state, port), false},
        {request(target + "#frag", port), false},
        {request("/auth/callback", port), false},
        {request("/auth/callbackx?code=" + code + "&state=" + state, port), false},
        {request("/auth/callback/?code=" + code + "&state=" + state, port), false},
        {request("http://127.0.0.1:49152" + target, port), false},
        {"\r\n\r\n", false},
    };
    // The head, port and state go straight into the parser, so these rules are checked without a
    // socket or a thread.
    for (const auto& c : cases) {
        const auto address = callback_address_from_request(c.head, port, state);
        EXPECT_EQ(address.has_value(), c.accepted) << c.head;
        if (address) {
            EXPECT_EQ(*address, expected_address());
        }
    }
}

// The page length is taken from the page at run time, so its text may change freely. The refusal
// is a fixed 50-byte sentence, so rewording it means changing the number below as well.
TEST(CallbackResponse, HasTheFixedHeadAndExactLength) {
    const std::string ok = callback_response(true);
    const std::string page(callback_page());
    EXPECT_TRUE(
        ok.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                       "Content-Length: " +
                       std::to_string(page.size()) + "\r\nCache-Control: no-store\r\n"));
    // Checking the end this way also shows that Connection is the last header and that no byte
    // follows the page, which the announced length relies on.
    EXPECT_TRUE(ok.ends_with("Connection: close\r\n\r\n" + page));
    EXPECT_NE(page.find("<title>Continue in Talvor</title>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);

    const std::string bad = callback_response(false);
    EXPECT_TRUE(
        bad.starts_with("HTTP/1.1 400 Bad Request\r\n"
                        "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 50\r\n"));
    EXPECT_TRUE(bad.ends_with("\r\n\r\nInvalid sign-in callback. Start again from Talvor."));
}

// --- real sockets -------------------------------------------------------------------------

// Collects the callback addresses the listener hands on.
class Events {
  public:
    // The returned function keeps a pointer to this object and is called from the listener's
    // thread, hence the lock around the list and the notification for wait_for.
    OnAuthCallback sink() {
        return [this](const std::string& address) {
            std::lock_guard lock(mutex_);
            addresses_.push_back(address);
            changed_.notify_all();
        };
    }
    // Returns true as soon as at least `count` addresses are in, even if they came before the
    // call, and false after 5 seconds. It can't show that no further one follows; for that the
    // tests look at all() once the port is closed.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return addresses_.size() >= count; });
    }
    // Gives a copy made under the lock, so the caller can compare it while the listener may still
    // be adding.
    std::vector<std::string> all() {
        std::lock_guard lock(mutex_);
        return addresses_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> addresses_;
};

std::uint16_t port_of(const std::string& redirect) {
    const std::string prefix = "http://127.0.0.1:";
    EXPECT_TRUE(redirect.starts_with(prefix)) << redirect;
    EXPECT_TRUE(redirect.ends_with("/auth/callback")) << redirect;
    // stoi stops at the first character that is no digit, so from "49152/auth/callback" it takes
    // 49152.
    return static_cast<std::uint16_t>(std::stoi(redirect.substr(prefix.size())));
}

// Gives a connected socket that the caller must close, or -1 when nothing accepts on the port,
// which wait_until_closed reads as the listener being gone.
int connect_to(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    // Without a receive timeout a listener that never answers would hang the whole test run; with
    // it recv gives up after 5 seconds.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Sends `bytes` (in one write), then reads the answer to its end; empty when refused.
std::string send_and_read(std::uint16_t port, const std::string& bytes) {
    const int fd = connect_to(port);
    if (fd < 0)
        return "";
    // With no bytes the connection just stays open and silent, which is how the tests play a
    // client that never sends its head.
    if (!bytes.empty())
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string answer;
    char chunk[4096];
    // The listener closes the connection after its answer, so end of file marks the end and the
    // length header need not be read. A timeout or a reset also ends the loop, and whatever came
    // before it is returned.
    for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) {
        answer.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer;
}

// With no CRLF in the answer the whole text comes back, so an empty or garbled answer shows up as
// it is in the failed comparison.
std::string status_line(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

// The listener's port closes when its thread ends; wait for that, boundedly.
bool wait_until_closed(std::uint16_t port) {
    // Up to 200 tries with 10 ms between them, so roughly two seconds. Each successful probe is
    // itself a client that connects and leaves without sending anything.
    for (int i = 0; i < 200; ++i) {
        const int fd = connect_to(port);
        if (fd < 0)
            return true;
        close(fd);
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Shortens the wait for a stalled client to 200 ms and the pause between looks to 5 ms so the
// tests run quickly. The other limits keep their defaults, the lifetime among them.
LoopbackLimits fast_limits() {
    LoopbackLimits limits;
    limits.head_deadline = 200ms;
    limits.idle_pause = 5ms;
    return limits;
}

TEST(LoopbackListener, ValidCallbackGetsThePageOneEventAndEndsTheListener) {
    AuthCallback slot;
    Events events;
    const auto redirect = begin_auth_callback(slot, state, events.sink(), fast_limits());
    ASSERT_TRUE(redirect) << redirect.error();
    const auto port = port_of(*redirect);

    // A bad request first: it is refused and the listener goes on.
    EXPECT_EQ(status_line(send_and_read(
                  port, request("/auth/callback?code=" + code + "&state=" + other, port))),
              "HTTP/1.1 400 Bad Request");

    const std::string answer = send_and_read(port, request(valid_target(), port));
    EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
    EXPECT_TRUE(answer.ends_with(std::string(callback_page())));
    ASSERT_TRUE(events.wait_for(1));
    // The events are counted only after the port has closed: by then the listener has finished, so
    // a second event could not slip in after the comparison.
    EXPECT_TRUE(wait_until_closed(port));
    EXPECT_EQ(events.all(), std::vector<std::string>{expected_address()});
}

TEST(LoopbackListener, ClientThatNeverFinishesItsHeadGets400AndTheListenerGoesOn) {
    AuthCallback slot;
    Events events;
    const auto port = port_of(*begin_auth_callback(slot, state, events.sink(), fast_limits()));
    // Nothing is sent, so the answer can come only from the head deadline. At 200 ms that falls
    // well inside the 5 second receive timeout of the client.
    EXPECT_EQ(status_line(send_and_read(port, "")), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(status_line(send_and_read(port, "GET /auth/callback?code=")),
              "HTTP/1.1 400 Bad Request");
    // A head past 8,192 bytes is refused as soon as it passes the limit.
    EXPECT_EQ(
        status_line(send_and_read(
            port, request(valid_target(), port, "X-Pad: " + std::string(9'000, 'p') + "\r\n"))),
        "HTTP/1.1 400 Bad Request");
    // After three refused clients a proper callback must still get through, which shows that
    // neither a stalled nor an oversized head uses up the listener.
    EXPECT_EQ(status_line(send_and_read(port, request(valid_target(), port))), "HTTP/1.1 200 OK");
    ASSERT_TRUE(events.wait_for(1));
    EXPECT_TRUE(wait_until_closed(port));
    EXPECT_EQ(events.all().size(), 1u);
}

TEST(LoopbackListener, HeadOfExactly8192BytesIsRead) {
    AuthCallback slot;
    Events events;
    const auto port = port_of(*begin_auth_callback(slot, state, events.sink(), fast_limits()));
    // Measures the request with an empty pad header first, because the number of digits in the
    // port changes its size. With a five-digit port it is 162 bytes, so the pad becomes 8,192 -
    // 162 = 8,030. The limit is thus inclusive: this head passes, while the test above has one of
    // more than 9,000 bytes refused.
    const std::string bare = request(valid_target(), port, "X-Pad: \r\n");
    const std::string head =
        request(valid_target(), port, "X-Pad: " + std::string(8'192 - bare.size(), 'p') + "\r\n");
    ASSERT_EQ(head.size(), 8'192u);
    EXPECT_EQ(status_line(send_and_read(port, head)), "HTTP/1.1 200 OK");
    ASSERT_TRUE(events.wait_for(1));
}

TEST(LoopbackListener, SecondBeginStopsTheFirst) {
    AuthCallback slot;
    Events events;
    const auto first = port_of(*begin_auth_callback(slot, state, events.sink(), fast_limits()));
    // The second listener waits for another state but shares the event sink, so anything the first
    // one still handed on would show up in the final comparison.
    const auto second = port_of(*begin_auth_callback(slot, other, events.sink(), fast_limits()));
    EXPECT_NE(first, second);
    // The first listener answers 400 or is already gone; either way it hands nothing on.
    const std::string late = send_and_read(first, request(valid_target(), first));
    EXPECT_TRUE(late.empty() || status_line(late) == "HTTP/1.1 400 Bad Request") << late;
    EXPECT_TRUE(wait_until_closed(first));

    const std::string target = "/auth/callback?code=" + code + "&state=" + other;
    EXPECT_EQ(status_line(send_and_read(second, request(target, second))), "HTTP/1.1 200 OK");
    ASSERT_TRUE(events.wait_for(1));
    EXPECT_TRUE(wait_until_closed(second));
    EXPECT_EQ(events.all(),
              std::vector<std::string>{"talvor://auth/callback?code=" + code + "&state=" + other});
}

// Cancelling may return before the listener's thread has ended, so a late client may find the port
// closed or get a refusal. What must hold in both cases is that no event appears, even for a
// request that would have been valid.
TEST(LoopbackListener, CancelBeforeTheRequestMeansNoEvent) {
    AuthCallback slot;
    Events events;
    EXPECT_TRUE(cancel_auth_callback(slot));  // nothing running: a no-op
    const auto port = port_of(*begin_auth_callback(slot, state, events.sink(), fast_limits()));
    ASSERT_TRUE(cancel_auth_callback(slot));
    const std::string late = send_and_read(port, request(valid_target(), port));
    EXPECT_TRUE(late.empty() || status_line(late) == "HTTP/1.1 400 Bad Request") << late;
    EXPECT_TRUE(wait_until_closed(port));
    EXPECT_TRUE(events.all().empty());
}

TEST(LoopbackListener, InvalidStateLeavesTheRunningListenerAlone) {
    AuthCallback slot;
    Events events;
    const auto port = port_of(*begin_auth_callback(slot, state, events.sink(), fast_limits()));
    // Two wrong lengths and one wrong character. The state has to be checked before the slot is
    // touched, or a mistaken call would end a sign-in that is still waiting.
    for (const std::string& bad : {state.substr(1), state + "A", state.substr(1) + "+"}) {
        EXPECT_EQ(begin_auth_callback(slot, bad, events.sink(), fast_limits()).error(),
                  "VALIDATION_FAILED");
    }
    EXPECT_EQ(status_line(send_and_read(port, request(valid_target(), port))), "HTTP/1.1 200 OK");
    ASSERT_TRUE(events.wait_for(1));
}

TEST(LoopbackListener, ThreadCarriesItsNameShortenedToWhatTheSystemAllows) {
    AuthCallback slot;
    Events events;
    ASSERT_TRUE(begin_auth_callback(slot, state, events.sink(), fast_limits()));
    bool found = false;
    // The name may not be set yet when begin_auth_callback returns, so the thread list is read
    // again for about half a second before giving up.
    for (int i = 0; i < 100 && !found; ++i) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            // A thread can end between the listing and this read; the name then stays empty and
            // simply doesn't match.
            std::getline(std::ifstream(task.path() / "comm"), name);
            // Linux keeps 15 characters of a thread name plus the closing NUL, and this is exactly
            // 15.
            found = found || name == "talvor-auth-loo";
        }
        if (!found)
            std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(found);
    ASSERT_TRUE(cancel_auth_callback(slot));
}

TEST(LoopbackListener, PoisonedSlotAnswersAuthUnavailable) {
    AuthCallback slot;
    // Marks the slot's lock as broken before anything runs. Starting and cancelling must both
    // report that as an error value, even though cancelling an empty slot otherwise succeeds.
    slot.listener.poison();
    Events events;
    EXPECT_EQ(begin_auth_callback(slot, state, events.sink()).error(), "AUTH_UNAVAILABLE");
    EXPECT_EQ(cancel_auth_callback(slot).error(), "AUTH_UNAVAILABLE");
}

TEST(LoopbackListener, GivesUpAfterItsLifetime) {
    AuthCallback slot;
    Events events;
    auto limits = fast_limits();
    // Only the lifetime is cut to 100 ms. No valid request is sent before it runs out, so the port
    // can close only because the time is up.
    limits.lifetime = 100ms;
    const auto port = port_of(*begin_auth_callback(slot, state, events.sink(), limits));
    EXPECT_TRUE(wait_until_closed(port));
    // The empty result means the connection was refused, so even a valid callback comes too late
    // and leaves no event.
    EXPECT_EQ(send_and_read(port, request(valid_target(), port)), "");
    EXPECT_TRUE(events.all().empty());
}

TEST(LoopbackListener, AClientThatLeavesEarlyDoesNotStopTheListener) {
    AuthCallback slot;
    Events events;
    const auto port = port_of(*begin_auth_callback(slot, state, events.sink(), fast_limits()));
    // Send a refused request and close without reading: the answer's write must not kill the
    // process with SIGPIPE.
    for (int i = 0; i < 3; ++i) {
        const int fd = connect_to(port);
        ASSERT_GE(fd, 0);
        const std::string bad = request("/auth/callback?x=1", port);
        (void)!send(fd, bad.data(), bad.size(), MSG_NOSIGNAL);
        // Lingering for zero seconds makes close reset the connection instead of ending it in
        // order, so the listener may find the client gone while it reads or answers.
        linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(fd);
    }
    // The listener runs inside the test process, so this answer shows both that the process
    // survived the three resets and that the listener still accepts clients.
    EXPECT_EQ(status_line(send_and_read(port, request(valid_target(), port))), "HTTP/1.1 200 OK");
    ASSERT_TRUE(events.wait_for(1));
}

}  // namespace
}  // namespace talvor::bridge
