// A release host for tests: HTTPS on 127.0.0.1 with a certificate made at test time, serving
// canned answers by path and recording what was asked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace talvor::updates::testing {

struct FakeResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool content_length = true;
    // The body is sent in pieces of this size (0: at once) with a pause between them.
    std::size_t piece = 0;
    std::chrono::milliseconds pause{0};
    // Wait this long before answering at all.
    std::chrono::milliseconds stall{0};
};

class FakeReleaseHost {
  public:
    FakeReleaseHost(const std::filesystem::path& cert, const std::filesystem::path& key);
    ~FakeReleaseHost();
    FakeReleaseHost(const FakeReleaseHost&) = delete;
    FakeReleaseHost& operator=(const FakeReleaseHost&) = delete;

    int port() const { return port_; }
    void route(const std::string& path, FakeResponse response);
    // Paths requested so far (query included), in order.
    std::vector<std::string> requests() const;
    // The header block of the latest request for the path.
    std::string last_headers(const std::string& path) const;

  private:
    void accept_loop();
    void serve(int fd);

    void* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    std::map<std::string, FakeResponse> routes_;
    std::vector<std::string> requests_;
    std::map<std::string, std::string> headers_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

}  // namespace talvor::updates::testing
