// One HTTP exchange for the proxies, over libcurl: redirects are never followed, one time limit
// covers connecting through reading the last body byte, and the body is held to a byte limit
// as it arrives. Proxy settings come from the usual environment variables.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvor::bridge {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string method;
    std::string url;
    std::vector<HttpHeader> headers;  // sent in this order; names are never merged
    std::optional<std::string> body;  // sent as it is; no content type is implied
};

struct HttpResponse {
    std::uint16_t status = 0;
    std::vector<HttpHeader> headers;  // values without surrounding blanks
    std::string body;

    // The first header of that name, names compared without regard to ASCII case.
    const std::string* first_header(std::string_view name) const;
};

enum class HttpFailure {
    transfer,   // connection, TLS, protocol, time limit, or a refused header
    too_large,  // the body passed its limit
};

// False when the value holds a control byte other than a tab, or DEL: HTTP forbids them, and
// a CR or LF would let the value add header lines of its own.
bool is_valid_header_value(std::string_view value);

class HttpClient {
  public:
    // Fails when the client cannot be set up.
    static std::optional<HttpClient> create(std::chrono::milliseconds total_limit);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request,
                                                  std::size_t body_limit);

  private:
    HttpClient(void* handle, std::chrono::milliseconds total_limit);
    void* handle_;
    std::chrono::milliseconds total_limit_;
};

}  // namespace talvor::bridge
