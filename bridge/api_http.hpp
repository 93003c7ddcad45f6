// The API request proxy: `api_request` carries the interface's calls under "/api/" of the web
// service origin, with fixed method and header allow-lists and size and time limits.
#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_config.hpp"
#include "framework/json.hpp"

namespace talvor::bridge {

using Json = talvor::fw::Json;

struct ApiRequestArgs {
    std::string path;
    std::string method;
    std::map<std::string, std::string> headers;  // header name -> value, as the interface sent
    std::optional<std::string> body;             // sent as it is
};

// The absolute address of an API path, which must stay under "/api/" on the web service
// origin once resolved. Fails with "CONFIG_REQUIRED" or "VALIDATION_FAILED".
std::expected<std::string, std::string> api_endpoint_url(std::string_view origin,
                                                         std::string_view path);

// The total time limit of a call to `path`, chosen from the path as given, before resolving.
std::chrono::milliseconds api_time_limit(std::string_view path, const BridgeConfig& config);

// Answers {status, body (text), content_type}, members in that order; fails with
// "VALIDATION_FAILED", "CONFIG_REQUIRED" or "API_UNAVAILABLE". Blocks for up to the call's time
// limit.
fw::OrderedCommandResult api_request(const ApiRequestArgs& args,
                                     const BridgeConfig& config = service_bridge_config());

}  // namespace talvor::bridge
