#pragma once
// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH[-pre.release][+build.metadata].
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mvn::util {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // dot-separated identifiers after '-'
    std::vector<std::string> build;  // dot-separated identifiers after '+'

    std::string to_string() const;
    bool operator==(const SemVer&) const = default;
};

// Precedence as semver.org 2.0.0 defines it, then build metadata as a final tie-break
// (identifier by identifier, like pre-release identifiers; none sorts below some), so that
// 1.0.0+2 > 1.0.0+1 > 1.0.0 and the order is total.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);

// Parses the text as it stands (no leading "v" is removed here).
std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace mvn::util
