// The update manifest: any JSON reads as a manifest or an error, never more; a manifest's
// version is a semantic version written back as it parses, its date an RFC 3339 time, and each
// package entry carries a URL that parses.
#include <nlohmann/json.hpp>

#include "check.hpp"
#include "features/updater/manifest.hpp"
#include "util/rfc3339.hpp"
#include "util/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mvn::updater;
    const auto json = nlohmann::json::parse(as_text(data, size), nullptr, false);
    if (json.is_discarded()) return 0;
    const auto manifest = read_manifest(json);
    if (!manifest) {
        FUZZ_CHECK(!manifest.error().empty());
        return 0;
    }
    const auto version = mvn::util::parse_semver(manifest->version.to_string());
    FUZZ_CHECK(version && *version == manifest->version);
    if (manifest->pub_date) FUZZ_CHECK(mvn::util::is_rfc3339_date_time(*manifest->pub_date));
    FUZZ_CHECK(manifest->platforms.has_value() != manifest->flat.has_value());
    const std::string keys[] = {"linux-x86_64", "windows-x86_64-nsis", "windows-x86_64"};
    if (const auto entry = find_platform_entry(*manifest, keys)) FUZZ_CHECK(mvn::util::parse_uri_text(entry->url).has_value());
    if (manifest->platforms)
        for (const auto& [key, entry] : *manifest->platforms) FUZZ_CHECK(mvn::util::parse_uri_text(entry.url).has_value());
    return 0;
}
