#pragma once
// The update manifest the service publishes, and the record of an offered update.
#include <expected>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>

#include "util/semver.hpp"

namespace mvn::updater {

struct PlatformEntry {
    std::string url;
    std::string signature;  // base64 of the package's minisign signature file
};

struct Manifest {
    util::SemVer version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    // Either the per-platform entries or, when `platforms` is absent, the flat form's one entry.
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    std::optional<PlatformEntry> flat;
};

// What a check that found a newer version returns.
struct UpdateRecord {
    std::string version;  // normal form, without a leading "v"
    std::string url;
    std::string signature;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
};

// Members: `version` (or `name`; leading "v"s dropped), `notes`, `pub_date` (RFC 3339),
// `platforms` or the flat `url` + `signature`. Other members are ignored; null counts as absent.
std::expected<Manifest, std::string> read_manifest(const nlohmann::json& json);

// The flat entry, or the first of the keys that `platforms` holds.
std::optional<PlatformEntry> find_platform_entry(const Manifest& manifest, std::span<const std::string> keys);

}  // namespace mvn::updater
