// One offered release (ReleaseRecord) with the settings of the updater that made it, the parts
// of its download address, the release document rules and the trusted-address rule.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.hpp"
#include "updates/semver.hpp"

namespace talvor::updates {

// An absolute address split into the parts the trust rule examines. The host is lower-cased
// and a port equal to the scheme's default is not kept.
struct UrlParts {
    std::string href;
    std::string scheme;
    std::string host;
    std::optional<std::string> port;
    std::string user;
    std::optional<std::string> password;
    std::string path;
};

std::optional<UrlParts> parse_url(std::string_view text);

// How requests leave the process. Production leaves both empty: the system's trust store and
// real name resolution. Tests point the release host at a loopback server and trust its
// certificate through these.
struct TransportOptions {
    std::string ca_file;
    std::vector<std::string> connect_to;  // libcurl CONNECT_TO entries "host:port:addr:port"
};

// What an updater was set up with; every record it makes carries a copy, so a record stays
// usable for download, verification and install after its updater is gone.
struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 of a minisign public-key file's text
    bool require_signed_version = true;
    std::string install_mode = "passive";
    std::string running_version;
    std::string release_host;  // the trusted download host, lower-case
    std::chrono::nanoseconds request_timeout = std::chrono::seconds(90);
    bool restart_after_install = false;
    TransportOptions transport;
};

struct ReleaseRecord {
    std::string version;
    std::optional<std::string> notes;
    UrlParts download_url;
    std::string signature;  // base64 of a minisign signature file's text
    fw::Json release_json;
    std::shared_ptr<const UpdaterSettings> settings;
};

// The trusted release path: https, the release host, port 443, no credentials, a path under
// "/releases/windows/". Query and fragment are not examined.
bool is_trusted_release_url(const UrlParts& url, std::string_view release_host);
bool is_trusted_release_url(const ReleaseRecord& release);

// RFC 3339 date-time, as the release document's pub_date must be.
bool is_rfc3339_date_time(std::string_view text);

// A release document made into a record for this installation: nullopt when the release is not
// newer than the running version; an error when the document breaks the rules or a newer
// release has no usable platform entry.
enum class ReleaseDocumentError { not_a_release, no_platform_entry };
std::expected<std::optional<ReleaseRecord>, ReleaseDocumentError> release_from_document(
    const fw::Json& document, const std::shared_ptr<const UpdaterSettings>& settings);

// The platform the feed is asked about.
inline constexpr std::string_view release_target = "windows";
inline constexpr std::string_view release_arch = "x86_64";
inline constexpr std::string_view release_bundle = "nsis";

}  // namespace talvor::updates
