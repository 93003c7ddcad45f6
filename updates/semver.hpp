// Semantic versions as the release feed and the signed trusted comment write them: parsing,
// ordering (pre-release and build metadata included) and equality.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvor::updates {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // dot-separated identifiers, empty when none
    std::string build;  // dot-separated identifiers, empty when none

    // major.minor.patch[-pre][+build]
    std::string text() const;

    // All five parts equal, the identifiers as texts.
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Semantic Versioning 2.0.0 syntax; no leading "v", no white space.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: numbers, then pre-release (a release is above its pre-releases), then build
// metadata (none is the lowest), identifiers compared numerically or byte by byte.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace talvor::updates
