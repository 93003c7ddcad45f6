// API path resolution, the method and header allow-lists, and the API request itself.
#include "bridge/api_http.hpp"

#include <array>

#include "bridge/auth_http.hpp"
#include "bridge/http_client.hpp"
#include "bridge/url.hpp"
#include "bridge/utf8.hpp"

namespace talvor::bridge {
namespace {

constexpr std::array<std::string_view, 5> api_methods{"GET", "PUT", "POST", "PATCH", "DELETE"};

// The match is case-sensitive and needs the trailing slash: "/api/" passes, "/api" does not.
bool is_api_path(std::string_view path) {
    return path.size() >= 5 && path.starts_with("/api/");
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Expects a name already in lower case, as api_request passes it. The path is compared whole, so
// "/api/ai/chat?x=1" does not admit x-talvor-execution.
bool header_admitted(std::string_view name, std::string_view value, std::string_view path) {
    if (name == "content-type" || name == "authorization" || name == "x-talvor-account") {
        return true;
    }
    // Local execution is something only the chat endpoint understands.
    return name == "x-talvor-execution" && path == "/api/ai/chat" && value == "local";
}

// Bytes from 0x80 up fail, so non-ASCII text is refused; an empty string passes.
bool is_visible_ascii_or_tab(std::string_view s) {
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return false;
    }
    return true;
}

}  // namespace

std::expected<std::string, std::string> api_endpoint_url(std::string_view origin,
                                                         std::string_view path) {
    // The fixed path only serves to obtain a base address from the origin. An origin error is
    // returned unchanged, ahead of any complaint about the path.
    auto base_text = auth_endpoint_url(origin, "/api/auth/me", "GET");
    if (!base_text)
        return std::unexpected(std::move(base_text.error()));
    if (!is_api_path(path))
        return std::unexpected("VALIDATION_FAILED");
    // Checked on the raw text, before resolving: URL parsers may read a backslash as a slash, and
    // '#' would cut the rest off as a fragment.
    if (path.find('\\') != std::string_view::npos || path.find('#') != std::string_view::npos) {
        return std::unexpected("VALIDATION_FAILED");
    }
    const auto base = parse_url(*base_text);
    if (!base)
        return std::unexpected("CONFIG_REQUIRED");
    // A path starting with a slash replaces the base's own path. "/api/../login" passes the first
    // prefix check but resolves to "/login", which the second one refuses.
    const auto resolved = resolve_url(*base, path);
    if (!resolved)
        return std::unexpected("VALIDATION_FAILED");
    if (origin_of(*resolved) != origin_of(*base))
        return std::unexpected("VALIDATION_FAILED");
    // Dot segments (plain or percent-encoded) are gone by now; whatever is left must still be
    // an API address.
    if (!is_api_path(resolved->path))
        return std::unexpected("VALIDATION_FAILED");
    // Returns the resolved form, so the address requested is the one that was checked, not the
    // caller's text.
    return resolved->href();
}

// Matches prefixes of the path as the caller wrote it, so subpaths and query strings get the same
// limit.
std::chrono::milliseconds api_time_limit(std::string_view path, const BridgeConfig& config) {
    if (path.starts_with("/api/ai/sessions"))
        return config.api_sessions_timeout;
    // The sync run's own calls: its push, pull and capabilities, and the account settings it
    // keeps in step.
    if (path.starts_with("/api/sync/") || path.starts_with("/api/account/settings") ||
        path.starts_with("/api/account/appearance")) {
        return config.api_sync_timeout;
    }
    return config.api_timeout;
}

// Refused arguments give VALIDATION_FAILED and a failed exchange gives API_UNAVAILABLE. The HTTP
// status is not judged here: a 404 that send returns is a successful result carrying status 404.
fw::OrderedCommandResult api_request(const ApiRequestArgs& args, const BridgeConfig& config) {
    bool method_allowed = false;
    for (auto m : api_methods)
        method_allowed = method_allowed || m == args.method;
    if (!method_allowed)
        return std::unexpected("VALIDATION_FAILED");

    auto client = HttpClient::create(api_time_limit(args.path, config));
    if (!client)
        return std::unexpected("API_UNAVAILABLE");

    auto address = api_endpoint_url(config.origin, args.path);
    if (!address)
        return std::unexpected(std::move(address.error()));

    HttpRequest request{.method = args.method, .url = std::move(*address)};
    // Added without the allow-list, which refuses an "accept" from the caller, so the request list
    // holds just this one.
    request.headers.push_back({"Accept", "application/json"});

    for (const auto& [name, value] : args.headers) {
        // The lower-case name is both what the allow-list compares and what is sent.
        std::string lower = ascii_lower(name);
        if (value.size() > config.api_header_value_limit) {
            return std::unexpected("VALIDATION_FAILED");
        }
        if (!header_admitted(lower, value, args.path))
            return std::unexpected("VALIDATION_FAILED");
        // CR or LF in a value would add header lines the allow-list never saw.
        if (!is_valid_header_value(value))
            return std::unexpected("VALIDATION_FAILED");
        request.headers.push_back({std::move(lower), value});
    }

    if (args.body) {
        if (args.body->size() > config.api_body_limit)
            return std::unexpected("VALIDATION_FAILED");
        request.body = *args.body;
    }

    auto response = client->send(request, config.api_response_limit);
    if (!response)
        return std::unexpected("API_UNAVAILABLE");

    const std::string* content_type = response->first_header("content-type");
    // The body becomes a JSON string, which must be valid Unicode, so a binary reply fails as a
    // whole.
    if (!is_valid_utf8(response->body))
        return std::unexpected("API_UNAVAILABLE");

    fw::OrderedJson answer = fw::OrderedJson::object();
    answer["status"] = response->status;
    answer["body"] = std::move(response->body);
    // Moving the body out above leaves the headers alone, so content_type is still valid. A
    // missing header or one with odd bytes falls back to JSON.
    answer["content_type"] = content_type && is_visible_ascii_or_tab(*content_type)
                                 ? *content_type
                                 : std::string("application/json");
    return answer;
}

}  // namespace talvor::bridge
