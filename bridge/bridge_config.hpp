// Settings shared by the sign-in and API proxies: the web service origin fixed at build time,
// and the size and time limits of one exchange (tests shorten the time limits).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace talvor::bridge {

struct BridgeConfig {
    std::string origin;

    // Sign-in requests.
    std::size_t auth_token_limit = 16'384;
    std::size_t auth_body_limit = 16'384;
    std::size_t auth_response_limit = 1'048'576;
    std::chrono::milliseconds auth_timeout{20'000};

    // API requests.
    std::size_t api_header_value_limit = 16'384;
    std::size_t api_body_limit = 1'048'576;
    std::size_t api_response_limit = 16'777'216;
    std::chrono::milliseconds api_timeout{180'000};
    // Assistant session requests must fail fast rather than hold the chat for minutes.
    std::chrono::milliseconds api_sessions_timeout{20'000};
    // The interface gives up on a sync call after 20 seconds; a stalled service must not keep the
    // call (and the sync run waiting for it) going for the general limit.
    std::chrono::milliseconds api_sync_timeout{20'000};
};

// The configuration of this build: its web service origin with the standard limits.
const BridgeConfig& service_bridge_config();

}  // namespace talvor::bridge
