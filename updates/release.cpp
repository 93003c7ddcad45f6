// Release documents, download addresses and the trusted-address rule.
#include "updates/release.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace talvor::updates {

namespace {

// Turns a release document into a ReleaseRecord and decides which download addresses are
// acceptable. release_from_document reads the version, checks the optional members, picks the
// entry for this platform and compares versions; parse_url breaks each address into normalized
// parts on the way. The address rule is not applied there: callers run is_trusted_release_url on
// the record, which takes the permitted host from the settings the record carries. The URL work
// rests on libcurl's parser, whose handle UrlHandle frees.
struct UrlHandle {
    CURLU* h = curl_url();
    ~UrlHandle() { curl_url_cleanup(h); }
};

// Copies the text out because libcurl allocates it and it must go back through curl_free. An
// absent part and a failed read both give nullopt.
std::optional<std::string> part(CURLU* h, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(h, which, &value, flags) != CURLUE_OK || !value)
        return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool digits(std::string_view s, std::size_t count) {
    return s.size() == count && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// The caller must have checked for digits. At most four are passed here, so the int cannot
// overflow.
int number(std::string_view s) {
    int n = 0;
    for (char c : s)
        n = n * 10 + (c - '0');
    return n;
}

// A member of another type is treated like a missing one, so the JSON library does not throw on
// the conversion.
std::optional<std::string> text_member(const fw::Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
    UrlHandle url;
    if (!url.h)
        return std::nullopt;
    const std::string owned(text);
    // The flag lets unknown schemes parse; refusing them is left to the callers, which compare the
    // scheme with "https".
    if (curl_url_set(url.h, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts parts;
    auto scheme = part(url.h, CURLUPART_SCHEME);
    if (!scheme)
        return std::nullopt;
    parts.scheme = ascii_lower(*scheme);
    // Scheme and host are lowered so that the later comparisons can be exact.
    parts.host = ascii_lower(part(url.h, CURLUPART_HOST).value_or(""));
    parts.port = part(url.h, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
    parts.user = part(url.h, CURLUPART_USER).value_or("");
    parts.password = part(url.h, CURLUPART_PASSWORD);
    parts.path = part(url.h, CURLUPART_PATH).value_or("/");
    parts.href = part(url.h, CURLUPART_URL).value_or(owned);
    return parts;
}

bool is_trusted_release_url(const UrlParts& url, std::string_view release_host) {
    constexpr std::string_view prefix = "/releases/windows/";
    if (url.scheme != "https")
        return false;
    // The whole host must match, so neither a subdomain nor a longer name passes. release_host has
    // to be in lower case, since the parsed host is.
    if (url.host.empty() || url.host != release_host)
        return false;
    if (url.port && *url.port != "443")
        return false;
    // The password is tested for presence, not content, so an empty one that was parsed is refused
    // too.
    if (!url.user.empty() || url.password)
        return false;
    // The prefix ends in a slash, so "/releases/windows-old/a" does not match.
    return url.path.size() >= prefix.size() && url.path.starts_with(prefix);
}

bool is_trusted_release_url(const ReleaseRecord& release) {
    // A record without settings has no host to compare with and is refused.
    return release.settings &&
           is_trusted_release_url(release.download_url, release.settings->release_host);
}

bool is_rfc3339_date_time(std::string_view s) {
    // YYYY-MM-DD"T"HH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
    if (s.size() < 20)
        return false;
    if (!digits(s.substr(0, 4), 4) || s[4] != '-' || !digits(s.substr(5, 2), 2) || s[7] != '-' ||
        !digits(s.substr(8, 2), 2) || (s[10] != 'T' && s[10] != 't') ||
        !digits(s.substr(11, 2), 2) || s[13] != ':' || !digits(s.substr(14, 2), 2) ||
        s[16] != ':' || !digits(s.substr(17, 2), 2)) {
        return false;
    }
    const int year = number(s.substr(0, 4));
    const int month = number(s.substr(5, 2));
    const int day = number(s.substr(8, 2));
    // By this rule 2024 and 2000 are leap years and 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return false;
    const int max_day = days_in[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day < 1 || day > max_day)
        return false;
    // A second of 60 is accepted, as RFC 3339 allows it for leap seconds.
    if (number(s.substr(11, 2)) > 23 || number(s.substr(14, 2)) > 59 ||
        number(s.substr(17, 2)) > 60) {
        return false;
    }
    std::string_view rest = s.substr(19);
    if (!rest.empty() && rest.front() == '.') {
        // Counts from after the dot, so n still at 1 means that no digit followed. For ".25Z" n
        // ends at 3 and "Z" remains.
        std::size_t n = 1;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
            ++n;
        if (n == 1)
            return false;
        rest.remove_prefix(n);
    }
    if (rest == "Z" || rest == "z")
        return true;
    // A numeric offset is exactly six characters, as in "+02:00"; anything left over after the
    // zone is refused by the length.
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || !digits(rest.substr(1, 2), 2) ||
        rest[3] != ':' || !digits(rest.substr(4, 2), 2)) {
        return false;
    }
    return number(rest.substr(1, 2)) <= 23 && number(rest.substr(4, 2)) <= 59;
}

// Has three outcomes: an error for an unusable document, an empty optional when there is nothing
// newer, and a record for an update.
std::expected<std::optional<ReleaseRecord>, ReleaseDocumentError> release_from_document(
    const fw::Json& document, const std::shared_ptr<const UpdaterSettings>& settings) {
    using enum ReleaseDocumentError;
    if (!document.is_object() || !settings)
        return std::unexpected(not_a_release);

    auto version_text = text_member(document, "version");
    // "name" is used when "version" is missing or not a string; a "version" string that fails to
    // parse is not replaced by it.
    if (!version_text)
        version_text = text_member(document, "name");
    if (!version_text)
        return std::unexpected(not_a_release);
    std::string_view bare = *version_text;
    // Removes every leading "v", so "v1.4.0" and "1.4.0" are the same version.
    while (!bare.empty() && bare.front() == 'v')
        bare.remove_prefix(1);
    const auto version = parse_semver(bare);
    if (!version)
        return std::unexpected(not_a_release);

    std::optional<std::string> notes;
    if (auto it = document.find("notes"); it != document.end() && !it->is_null()) {
        if (!it->is_string())
            return std::unexpected(not_a_release);
        notes = it->get<std::string>();
    }
    if (auto it = document.find("pub_date"); it != document.end() && !it->is_null()) {
        // The date is only validated; it gets no field of its own, but stays in the document
        // copied into the record.
        if (!it->is_string() || !is_rfc3339_date_time(it->get_ref<const std::string&>())) {
            return std::unexpected(not_a_release);
        }
    }

    // An entry is usable only with both members; the document is refused outright when any
    // entry lacks one or its address does not parse.
    struct Entry {
        UrlParts url;
        std::string signature;
    };
    auto entry_of = [](const fw::Json& object) -> std::optional<Entry> {
        if (!object.is_object())
            return std::nullopt;
        auto url_text = text_member(object, "url");
        auto signature = text_member(object, "signature");
        if (!url_text || !signature)
            return std::nullopt;
        auto url = parse_url(*url_text);
        if (!url)
            return std::nullopt;
        return Entry{std::move(*url), std::move(*signature)};
    };

    std::optional<Entry> chosen;
    const auto platforms = document.find("platforms");
    if (platforms != document.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return std::unexpected(not_a_release);
        // Checks the entries of all platforms, so one malformed entry for another system refuses
        // the document for this one too.
        for (const auto& [key, value] : platforms->items()) {
            if (!entry_of(value))
                return std::unexpected(not_a_release);
        }
        const std::string full_key = std::string(release_target) + "-" + std::string(release_arch) +
                                     "-" + std::string(release_bundle);
        const std::string short_key = std::string(release_target) + "-" + std::string(release_arch);
        // The key that names the bundle is tried first, and the shorter one is used only when the
        // first is absent.
        for (const auto& key : {full_key, short_key}) {
            if (auto it = platforms->find(key); it != platforms->end()) {
                chosen = entry_of(*it);
                break;
            }
        }
        // Comes before the missing-entry error: a document that is not newer answers "no update"
        // even without an entry for this platform. An equal version, or a running version that
        // does not parse, also gives no update.
        if (auto running = parse_semver(settings->running_version);
            !running || compare_semver(*version, *running) <= 0) {
            return std::optional<ReleaseRecord>{};
        }
        if (!chosen)
            return std::unexpected(no_platform_entry);
    } else {
        // Without "platforms" the document itself must hold "url" and "signature". Here they are
        // required before versions are compared, so their absence is an error even when the
        // release is not newer.
        chosen = entry_of(document);
        if (!chosen)
            return std::unexpected(not_a_release);
        if (auto running = parse_semver(settings->running_version);
            !running || compare_semver(*version, *running) <= 0) {
            return std::optional<ReleaseRecord>{};
        }
    }

    ReleaseRecord record;
    // Stores the text of the parsed version rather than the document's spelling, so a leading "v"
    // is gone.
    record.version = version->text();
    record.notes = std::move(notes);
    record.download_url = std::move(chosen->url);
    record.signature = std::move(chosen->signature);
    record.release_json = document;
    record.settings = settings;
    return std::optional<ReleaseRecord>(std::move(record));
}

}  // namespace talvor::updates
