// The test release host: one thread per connection, one request per connection.
#include "fake_release_host.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace talvor::updates::testing {

namespace {

// Serves canned HTTPS answers on loopback and records what was asked. The constructor listens and
// starts accept_loop(), which gives each connection a thread of its own; there serve() reads one
// request, logs it, copies the answer routed for its path and writes it out. mutex_ guards the
// routes, the logs, stop_ and the growth of workers_, and the copy lets route() change an answer
// while an older one is still being sent.
const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// SSL_write may take less than it was given, hence the loop; size 0 returns true without calling
// it.
bool write_all(SSL* ssl, const char* data, std::size_t size) {
    while (size > 0) {
        const int n = SSL_write(ssl, data, static_cast<int>(size));
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FakeReleaseHost::FakeReleaseHost(const std::filesystem::path& cert,
                                 const std::filesystem::path& key) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("test certificate not usable");
    }
    ctx_ = ctx;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one, which getsockname() reads back into addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

FakeReleaseHost::~FakeReleaseHost() {
    {
        // Set under the mutex, so a worker about to wait out a stall cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    // The acceptor goes first: once it has ended, nothing adds to workers_ and the loop can walk
    // it without the lock.
    acceptor_.join();
    for (auto& worker : workers_)
        worker.join();
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void FakeReleaseHost::route(const std::string& path, FakeResponse response) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(response);
}

std::vector<std::string> FakeReleaseHost::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string FakeReleaseHost::last_headers(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = headers_.find(path);
    return it == headers_.end() ? std::string() : it->second;
}

void FakeReleaseHost::accept_loop() {
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
        }
        pollfd pfd{listener_, POLLIN, 0};
        // Waits at most 50 ms, so the loop sees stop_ soon; a blocking accept would hold up the
        // destructor's join.
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeReleaseHost::serve(int fd) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    auto finish = [&] {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ::close(fd);
    };
    // A client that rejects the certificate ends here, and its attempt does not appear in
    // requests().
    if (SSL_accept(ssl) != 1) {
        finish();
        return;
    }
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0)
            break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    const auto first_space = request.find(' ');
    // Without any space, first_space + 1 wraps to 0 and this search finds nothing either; the test
    // below covers both.
    const auto second_space = request.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos) {
        finish();
        return;
    }
    const std::string target = request.substr(first_space + 1, second_space - first_space - 1);
    const std::string path = target.substr(0, target.find('?'));

    FakeResponse response;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(target);
        headers_[path] = request;
        auto it = routes_.find(path);
        if (it != routes_.end()) {
            response = it->second;
        } else {
            response.status = 404;
            response.body = "missing";
        }
    }
    if (response.stall.count() > 0) {
        std::unique_lock lock(mutex_);
        // The wait lets go of the mutex, so other connections are served meanwhile, and it ends
        // early on stop_.
        stopping_.wait_for(lock, response.stall, [this] { return stop_; });
    }

    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // HTTP allows no Content-Length in a 204. Where it is left out of another answer, the closing
    // connection marks the end of the body.
    if (response.content_length && response.status != 204) {
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    bool ok = write_all(ssl, head.data(), head.size());
    // A piece of 0 means the whole body. For an empty body piece stays 0, but the loop does not
    // run. 4097 bytes by 1000 go out as four pieces and one of 97.
    const std::size_t piece = response.piece ? response.piece : response.body.size();
    for (std::size_t at = 0; ok && at < response.body.size(); at += piece) {
        const std::size_t n = std::min(piece, response.body.size() - at);
        ok = write_all(ssl, response.body.data() + at, n);
        if (response.pause.count() > 0)
            std::this_thread::sleep_for(response.pause);
    }
    finish();
}

}  // namespace talvor::updates::testing
