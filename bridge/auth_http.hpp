// The sign-in request proxy: `auth_request` carries the interface's calls to the six sign-in
// endpoints of the web service, and `auth_endpoint_url` vets the web service origin for both
// proxies.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_config.hpp"
#include "framework/json.hpp"

namespace talvor::bridge {

using Json = talvor::fw::Json;

struct AuthRequestArgs {
    std::string path;
    std::string method;
    std::optional<std::string> token;  // sent as a bearer credential
    std::optional<Json> body;          // sent as compact JSON
};

// The absolute address of an allow-listed sign-in endpoint on `origin`. Fails with
// "CONFIG_REQUIRED" when the origin is unusable (checked first) and "VALIDATION_FAILED" when
// the (method, path) pair is not allowed.
std::expected<std::string, std::string> auth_endpoint_url(std::string_view origin,
                                                          std::string_view path,
                                                          std::string_view method);

// Answers {status, body (parsed JSON or null), loopback}, members in that order; fails with
// "CONFIG_REQUIRED", "VALIDATION_FAILED" or "AUTH_UNAVAILABLE". Blocks for up to the sign-in
// time limit.
fw::OrderedCommandResult auth_request(const AuthRequestArgs& args,
                                      const BridgeConfig& config = service_bridge_config());

// A response body as one JSON value, or null when it is empty, not JSON, not UTF-8 or nested
// deeper than 127 levels.
Json parse_auth_body(std::string_view bytes);

}  // namespace talvor::bridge
