// Sign-in endpoint allow-list, origin checks and the sign-in request itself.
#include "bridge/auth_http.hpp"

#include <array>
#include <utility>

#include "bridge/http_client.hpp"
#include "bridge/url.hpp"

namespace talvor::bridge {
namespace {

// Carries a sign-in call from the interface to the web service and turns the reply into an ordered
// JSON answer. auth_request has auth_endpoint_url check the origin and then look up the method and
// path in this table, so a refused call ends before a client is created. Token and body are held
// to their limits before anything is sent. A reply with any HTTP status is an answer, its body
// reduced by parse_auth_body to one JSON value or null; "AUTH_UNAVAILABLE" means that the client
// or the exchange failed.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> sign_in_endpoints{{
    {"GET", "/api/auth/me"},
    {"GET", "/api/auth/access"},
    {"POST", "/api/auth/login"},
    {"POST", "/api/auth/logout"},
    {"POST", "/api/auth/desktop/exchange"},
    {"HEAD", "/api/auth/desktop/start"},
}};

constexpr std::size_t max_body_depth = 127;

// Deepest array/object nesting of a JSON text; strings are skipped so brackets inside them do
// not count. Only meaningful for texts that then parse.
std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // The character after a backslash is skipped, so the escaped quote in "a\"[" does not
            // end the string and the bracket stays uncounted.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The depth is raised before it is compared, so [[1],{}] gives 2 and a bare number
            // gives 0.
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

std::expected<std::string, std::string> auth_endpoint_url(std::string_view origin,
                                                          std::string_view path,
                                                          std::string_view method) {
    const auto base = parse_url(origin);
    if (!base)
        return std::unexpected("CONFIG_REQUIRED");
    const bool loopback =
        base->host == "localhost" || base->host == "127.0.0.1" || base->host == "[::1]";
    // Plain http is accepted for the three loopback names alone; elsewhere the bearer token would
    // cross the network in the clear.
    if (base->scheme != "https" && !(base->scheme == "http" && loopback)) {
        return std::unexpected("CONFIG_REQUIRED");
    }
    if (!base->username.empty() || !base->password.empty() || base->path != "/" || base->query ||
        base->fragment) {
        return std::unexpected("CONFIG_REQUIRED");
    }
    bool allowed = false;
    // Both parts must match exactly, case included: "get" is refused, and so is a listed path with
    // a query added.
    for (const auto& [m, p] : sign_in_endpoints)
        allowed = allowed || (m == method && p == path);
    if (!allowed)
        return std::unexpected("VALIDATION_FAILED");
    const auto endpoint = resolve_url(*base, path);
    if (!endpoint)
        return std::unexpected("VALIDATION_FAILED");
    return endpoint->href();
}

Json parse_auth_body(std::string_view bytes) {
    // A byte order mark is not JSON whitespace, though the parser would skip it.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return nullptr;
    // Measured before parsing, so the parser is not handed a deeper text: 127 levels go on, 128
    // give null.
    if (nesting_depth(bytes) > max_body_depth)
        return nullptr;
    // With exceptions off, a bad or empty text yields a discarded value. It becomes null, which
    // the caller cannot tell from a body that is the literal null.
    Json value = Json::parse(bytes, nullptr, false);
    if (value.is_discarded())
        return nullptr;
    return value;
}

fw::OrderedCommandResult auth_request(const AuthRequestArgs& args, const BridgeConfig& config) {
    auto endpoint = auth_endpoint_url(config.origin, args.path, args.method);
    if (!endpoint)
        return std::unexpected(std::move(endpoint.error()));

    auto client = HttpClient::create(config.auth_timeout);
    if (!client)
        return std::unexpected("AUTH_UNAVAILABLE");

    HttpRequest request{.method = args.method, .url = std::move(*endpoint)};
    request.headers.push_back({"Accept", "application/json"});

    if (args.token) {
        if (args.token->size() > config.auth_token_limit) {
            return std::unexpected("VALIDATION_FAILED");
        }
        // A token with CR or LF in it would smuggle header lines into the request.
        if (!is_valid_header_value(*args.token))
            return std::unexpected("VALIDATION_FAILED");
        request.headers.push_back({"Authorization", "Bearer " + *args.token});
    }

    if (args.body) {
        // The limit below applies to this dumped text. Invalid UTF-8 in a string becomes U+FFFD
        // here, where the default handler would throw.
        std::string text = args.body->dump(-1, ' ', false, Json::error_handler_t::replace);
        if (text.size() > config.auth_body_limit)
            return std::unexpected("VALIDATION_FAILED");
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = std::move(text);
    }

    auto response = client->send(request, config.auth_response_limit);
    if (!response)
        return std::unexpected("AUTH_UNAVAILABLE");

    const std::string* loopback = response->first_header("x-talvor-desktop-loopback");
    fw::OrderedJson answer = fw::OrderedJson::object();
    answer["status"] = response->status;
    answer["body"] = fw::OrderedJson(parse_auth_body(response->body));
    // A missing header and any value other than "1" both give false.
    answer["loopback"] = loopback != nullptr && *loopback == "1";
    return answer;
}

}  // namespace talvor::bridge
