// The small part of the WHATWG URL rules the bridge relies on: http(s) addresses, resolving a
// reference against a base (dot segments, percent-encoding), origins, and form-encoded queries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvor::bridge {

// A parsed http or https address, every part already in its serialised form.
struct Url {
    std::string scheme;                   // "http" or "https"
    std::string username;                 // percent-encoded
    std::string password;                 // percent-encoded
    std::string host;                     // lower-case domain, dotted IPv4, or IPv6 in brackets
    std::optional<std::uint16_t> port;    // none when absent or the scheme's default
    std::string path;                     // always begins with "/"
    std::optional<std::string> query;     // without "?"; none differs from empty
    std::optional<std::string> fragment;  // without "#"

    std::string href() const;
};

struct Origin {
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;  // the scheme's default when the address has none
    friend bool operator==(const Origin&, const Origin&) = default;
};

// Parses an absolute address. Schemes other than http and https, and hosts that need
// internationalised-domain processing, are not supported and give none.
std::optional<Url> parse_url(std::string_view input);

// Resolves `input` against `base` the way a browser resolves a link.
std::optional<Url> resolve_url(const Url& base, std::string_view input);

Origin origin_of(const Url& url);

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: "+" is a space, escapes are decoded byte for byte,
// empty pieces are skipped, a pair splits at its first "=".
FormPairs parse_form(std::string_view query);
std::string serialize_form(const FormPairs& pairs);

}  // namespace talvor::bridge
