/*
 * Turns a parsed JSON update manifest into a Manifest, validating each field in turn and returning
 * the first problem as a message that names the object at fault. member and optional_string treat
 * absent and null alike, read_entry checks one url and signature pair, and read_manifest applies
 * it either to every entry of `platforms` or to the top-level object. find_platform_entry later
 * picks one entry from the result for an ordered list of keys.
 */
#include "features/updater/manifest.hpp"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "util/rfc3339.hpp"
#include "util/url.hpp"

namespace mvn::updater {
namespace {

using Json = nlohmann::json;

// A null member is reported as absent, so `"notes": null` reads the same as no `notes` at all.
const Json* member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// `subject` names the object in errors: "the manifest", "the platform entry \"...\"".
std::expected<std::optional<std::string>, std::string> optional_string(const Json& object, const char* name,
                                                                       const std::string& subject) {
    const Json* value = member(object, name);
    if (!value) return std::nullopt;
    if (!value->is_string()) return std::unexpected(subject + "'s `" + name + "` is not a string");
    return value->get<std::string>();
}

// Both fields are fetched before either is required, so a mistyped member is reported ahead of a
// missing one. On success the strings are moved out of the optionals.
std::expected<PlatformEntry, std::string> read_entry(const Json& object, const std::string& subject) {
    if (!object.is_object()) return std::unexpected(subject + " is not an object");
    auto url = optional_string(object, "url", subject);
    if (!url) return std::unexpected(url.error());
    auto signature = optional_string(object, "signature", subject);
    if (!signature) return std::unexpected(signature.error());
    if (!*url) return std::unexpected(subject + " has no `url`");
    if (!*signature) return std::unexpected(subject + " has no `signature`");
    // Characters no URL holds are refused before the parser sees them (some trip its assertions).
    const bool valid = util::uri_characters_only(**url) && boost::urls::parse_absolute_uri(**url) && util::parse_uri_text(**url);
    if (!valid) return std::unexpected(subject + "'s `url` is not a valid URL: " + **url);
    return PlatformEntry{std::move(**url), std::move(**signature)};
}

const std::string manifest_subject = "the manifest";

}  // namespace

std::expected<Manifest, std::string> read_manifest(const Json& json) {
    if (!json.is_object()) return std::unexpected("the manifest is not a JSON object");
    Manifest m;

    // `version` wins whenever it is present and non-null; only then is `name` consulted, and a
    // missing or null `name` ends in the "no `version`" error.
    auto version = optional_string(json, member(json, "version") ? "version" : "name", manifest_subject);
    if (!version) return std::unexpected(version.error());
    if (!*version) return std::unexpected("the manifest has no `version`");
    std::string_view text = **version;
    while (text.starts_with('v')) text.remove_prefix(1);
    auto parsed = util::parse_semver(text);
    if (!parsed) return std::unexpected("the manifest's version is not a semantic version: " + parsed.error());
    m.version = std::move(*parsed);

    auto notes = optional_string(json, "notes", manifest_subject);
    if (!notes) return std::unexpected(notes.error());
    m.notes = std::move(*notes);

    auto pub_date = optional_string(json, "pub_date", manifest_subject);
    if (!pub_date) return std::unexpected(pub_date.error());
    // pub_date is only checked when present; an absent one stays nullopt.
    if (*pub_date && !util::is_rfc3339_date_time(**pub_date))
        return std::unexpected("the manifest's `pub_date` is not an RFC 3339 date-time: " + **pub_date);
    m.pub_date = std::move(*pub_date);

    // With `platforms` present, `flat` stays empty and the top-level url and signature are
    // ignored; every platform entry must be valid, even those for other platforms.
    if (const Json* platforms = member(json, "platforms")) {
        if (!platforms->is_object()) return std::unexpected("the manifest's `platforms` is not an object");
        m.platforms.emplace();
        for (const auto& [key, value] : platforms->items()) {
            auto entry = read_entry(value, "the platform entry \"" + key + "\"");
            if (!entry) return std::unexpected(entry.error());
            m.platforms->emplace(key, std::move(*entry));
        }
    } else {
        // The flat form: the manifest object itself must carry `url` and `signature`.
        auto entry = read_entry(json, manifest_subject);
        if (!entry) return std::unexpected(entry.error());
        m.flat = std::move(*entry);
    }
    return m;
}

// Keys are tried in the given order and the first hit wins; a manifest with `platforms` but none
// of the keys yields nullopt, and a flat manifest ignores the keys.
std::optional<PlatformEntry> find_platform_entry(const Manifest& manifest, std::span<const std::string> keys) {
    if (!manifest.platforms) return manifest.flat;
    for (const auto& key : keys)
        if (const auto it = manifest.platforms->find(key); it != manifest.platforms->end()) return it->second;
    return std::nullopt;
}

}  // namespace mvn::updater
