// One HTTPS GET through libcurl for the update facility: a whole-request deadline, redirects
// followed only where the caller's rule allows, and the body streamed to the caller piece by
// piece so that limits apply while it arrives.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "updates/release.hpp"

namespace talvor::updates {

struct FetchRequest {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string user_agent;
    std::chrono::nanoseconds timeout = std::chrono::seconds(90);  // start to last body byte
    TransportOptions transport;
    // Decides whether a redirect target may be followed; unset follows any https target.
    std::function<bool(const UrlParts&)> redirect_allowed;
    int max_redirects = 10;
};

// The status and announced length of the final answer, known before its body is delivered.
struct FetchHead {
    long status = 0;
    std::optional<std::uint64_t> content_length;
};

enum class FetchError {
    transport,         // no answer: connection, TLS, time limit, broken body
    stopped,           // the body sink asked to stop
    redirect_refused,  // a redirect to a target the rule does not allow, or too many
};

// The body of a 2xx answer is handed to on_body (after on_head); a false answer stops the
// transfer. Bodies of other answers are discarded. Answers the final head.
std::expected<FetchHead, FetchError> fetch(
    const FetchRequest& request, const std::function<void(const FetchHead&)>& on_head,
    const std::function<bool(std::span<const char>)>& on_body);

// Content-Length as the download reads it: visible ASCII, an unsigned decimal integer that fits
// in 64 bits, a leading "+" accepted.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace talvor::updates
