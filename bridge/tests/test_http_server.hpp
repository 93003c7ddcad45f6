// A scripted HTTP/1.1 server on 127.0.0.1 for the proxy tests: it records every request and
// answers with the raw bytes the test chooses, or holds the connection open to play a stalled
// web service.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace talvor::bridge::testing {

// Runs a one-thread HTTP server for tests: the constructor opens a listening socket on a free
// loopback port, and a background thread accepts connections and serves them one after another.
// For each connection it reads the head, parses it, reads the body by Content-Length, stores the
// request under a mutex, then asks the test's handler for the bytes to send back. The test's own
// thread reads the stored requests as copies. A pipe polled next to the active socket wakes the
// thread at shutdown, so a stalled or held connection cannot block the join in the destructor.
struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;

    // Values of every header of that name (compared without regard to case), in order.
    std::vector<std::string> values(std::string_view name) const {
        std::vector<std::string> out;
        for (const auto& [n, v] : headers) {
            if (n.size() != name.size())
                continue;
            // The cast to unsigned char is required: tolower is undefined for negative values,
            // which a plain char can hold.
            bool same = true;
            for (std::size_t i = 0; i < n.size(); ++i) {
                same = same && std::tolower(static_cast<unsigned char>(n[i])) ==
                                   std::tolower(static_cast<unsigned char>(name[i]));
            }
            if (same)
                out.push_back(v);
        }
        return out;
    }
};

// With `hold` set and `bytes` empty or cut short, the client sees a service that stalls before or
// within its answer.
struct Reply {
    std::string bytes;  // written as they stand
    bool hold = false;  // then keep the connection open until the client gives up
};

// A complete response with Content-Length; `headers` are whole lines without CR LF.
inline Reply reply(int status, std::string body, std::vector<std::string> headers = {}) {
    // Lines in `headers` come before the computed Content-Length, and "Connection: close" matches
    // a server that handles one request per connection.
    std::string out = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    for (const auto& h : headers)
        out += h + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return Reply{std::move(out)};
}

class TestHttpServer {
  public:
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    // Listening starts before the constructor returns, so a client may connect at once, even if
    // the thread has not reached its first accept.
    explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing leaves the port at 0, which makes the kernel choose a free one; getsockname
        // below reads back which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 16) != 0) {
            std::abort();
        }
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (pipe(stop_pipe_) != 0)
            std::abort();
        // Started last, because run() uses the listener and the stop pipe straight away.
        thread_ = std::thread([this] { run(); });
    }

    ~TestHttpServer() {
        // The flag and the pipe byte both come before the join: the byte ends a poll that has no
        // timeout. Descriptors are closed only after the join, when the thread can no longer use
        // them.
        stopping_ = true;
        (void)!write(stop_pipe_[1], "x", 1);
        thread_.join();
        close(listener_);
        close(stop_pipe_[0]);
        close(stop_pipe_[1]);
    }

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Returns a copy, so the caller can inspect it while the thread goes on appending.
    std::vector<ReceivedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    // Waits for `fd` to be readable; false when the server is stopping.
    bool wait_readable(int fd) {
        // The stop byte is never read out, so the pipe stays readable and every later wait also
        // returns false.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        while (!stopping_) {
            // An interrupted poll is retried after another look at the flag.
            if (poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return false;
            // Tests for any event, not just POLLIN, so a hang-up also returns true and the
            // following recv reports it.
            if (fds[0].revents)
                return true;
        }
        return false;
    }

    void run() {
        while (wait_readable(listener_)) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                serve(fd);
        }
    }

    // Owns `fd` and closes it on each return path. A held connection keeps this thread busy, so
    // later clients wait in the listen backlog.
    void serve(int fd) {
        std::string data;
        char chunk[65536];
        std::size_t head_end = std::string::npos;
        while (head_end == std::string::npos) {
            if (!wait_readable(fd))
                return (void)close(fd);
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return (void)close(fd);
            data.append(chunk, static_cast<std::size_t>(n));
            // Searches the whole buffer each time, so a blank line split across two reads is still
            // found.
            head_end = data.find("\r\n\r\n");
        }
        ReceivedRequest request = parse_head(std::string_view(data).substr(0, head_end));
        std::size_t length = 0;
        if (auto v = request.values("content-length"); !v.empty())
            length = std::stoul(v[0]);
        // The reads for the head may already have taken in part or all of the body; the 4 skips CR
        // LF CR LF.
        std::string body = data.substr(head_end + 4);
        while (body.size() < length) {
            if (!wait_readable(fd))
                return (void)close(fd);
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            // A client that closes early still gets its request recorded, with the shorter body.
            if (n <= 0)
                break;
            body.append(chunk, static_cast<std::size_t>(n));
        }
        request.body = std::move(body);
        {
            // Recorded before the handler runs and with the lock released by then, so a handler
            // may call requests() and finds the current request in it.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Reply answer = handler_(request);
        std::string_view out = answer.bytes;
        while (!out.empty()) {
            // MSG_NOSIGNAL turns a vanished client into an error return; otherwise SIGPIPE could
            // end the test process. A partial send is continued by the loop.
            const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            out.remove_prefix(static_cast<std::size_t>(n));
        }
        if (answer.hold) {
            // Discards whatever else arrives until the client closes, an error occurs or the
            // server stops.
            while (wait_readable(fd) && recv(fd, chunk, sizeof chunk, 0) > 0) {
            }
        }
        close(fd);
    }

    static ReceivedRequest parse_head(std::string_view head) {
        ReceivedRequest request;
        auto line_end = head.find("\r\n");
        const auto first = head.substr(0, line_end);
        const auto sp1 = first.find(' ');
        const auto sp2 = first.find(' ', sp1 + 1);
        request.method = std::string(first.substr(0, sp1));
        request.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
        // `head` comes without its final CR LF, so the last header line is the one where the
        // search yields npos; it is still handled before the loop ends.
        while (line_end != std::string_view::npos) {
            const auto start = line_end + 2;
            line_end = head.find("\r\n", start);
            const auto line =
                head.substr(start, line_end == std::string_view::npos ? std::string_view::npos
                                                                      : line_end - start);
            const auto colon = line.find(':');
            if (colon == std::string_view::npos)
                continue;
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        return request;
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    int stop_pipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

// Proxy variables of the environment would send the tests' loopback calls elsewhere.
inline void clear_proxy_environment() {
    // This changes the whole process, and unsetenv is not thread-safe against readers of the
    // environment, so call it before starting threads that make requests.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
}

}  // namespace talvor::bridge::testing
