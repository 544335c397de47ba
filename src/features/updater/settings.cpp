/*
 * Reads the updater section of the plug-in settings JSON into UpdaterSettings, returning the first
 * invalid member as a message that names it. The transport flags are read first because endpoint
 * validation depends on the insecure-transport flag; the endpoints, the required pubkey and the
 * optional windows install mode and installer arguments follow. Members that are absent or null
 * keep their default values.
 */
#include "features/updater/settings.hpp"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "util/url.hpp"

namespace mvn::updater {
namespace {

using Json = nlohmann::json;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // Searching resumes after the inserted text, so it is never scanned again: "{x}" becomes
    // "%7Bx%7D".
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::expected<bool, std::string> read_flag(const Json& section, std::initializer_list<const char*> names) {
    // The first name present with a non-null value decides, so later aliases are ignored; when
    // none is present the flag is false.
    for (const char* name : names) {
        const auto it = section.find(name);
        if (it == section.end() || it->is_null()) continue;
        if (!it->is_boolean()) return std::unexpected(std::string("updater.") + name + " must be a boolean");
        return it->get<bool>();
    }
    return false;
}

std::expected<std::vector<std::string>, std::string> read_strings(const Json& value, std::string_view name) {
    const std::string error = "updater." + std::string(name) + " must be an array of strings";
    if (!value.is_array()) return std::unexpected(error);
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) return std::unexpected(error);
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::expected<std::string, std::string> read_endpoint(std::string text, bool insecure_allowed) {
    // Braces are percent-encoded first so that template placeholders pass the URI character check
    // and the parser; the returned endpoint keeps them encoded.
    text = replace_all(replace_all(std::move(text), "{", "%7B"), "}", "%7D");
    if (!util::uri_characters_only(text)) return std::unexpected("updater endpoint is not a valid URL: " + text);
    const auto url = boost::urls::parse_absolute_uri(text);
    if (!url || !url->has_authority() || url->host().empty())
        return std::unexpected("updater endpoint is not a valid URL: " + text);
    if (!insecure_allowed && url->scheme_id() != boost::urls::scheme::https)
        return std::unexpected("updater endpoint must use https (or set dangerousInsecureTransportProtocol): " + text);
    return text;
}

}  // namespace

std::expected<UpdaterSettings, std::string> parse_updater_settings(const Json& section) {
    if (!section.is_object()) return std::unexpected("the updater settings are missing or not an object");
    UpdaterSettings s;

    auto insecure = read_flag(section, {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"});
    auto certs = read_flag(section, {"dangerousAcceptInvalidCerts"});
    auto hostnames = read_flag(section, {"dangerousAcceptInvalidHostnames"});
    // All three flags are read before any error is returned; the first failing one, in this order,
    // is reported.
    for (const auto* flag : {&insecure, &certs, &hostnames})
        if (!*flag) return std::unexpected(flag->error());
    s.dangerous_insecure_transport_protocol = *insecure;
    s.dangerous_accept_invalid_certs = *certs;
    s.dangerous_accept_invalid_hostnames = *hostnames;

    // A missing or null `endpoints` leaves the list empty; a single bad entry fails the whole
    // section.
    if (const auto it = section.find("endpoints"); it != section.end() && !it->is_null()) {
        auto endpoints = read_strings(*it, "endpoints");
        if (!endpoints) return std::unexpected(endpoints.error());
        for (auto& text : *endpoints) {
            auto endpoint = read_endpoint(std::move(text), s.dangerous_insecure_transport_protocol);
            if (!endpoint) return std::unexpected(endpoint.error());
            s.endpoints.push_back(std::move(*endpoint));
        }
    }

    const auto pubkey = section.find("pubkey");
    // The key is stored as given; it is not decoded here.
    if (pubkey == section.end() || !pubkey->is_string())
        return std::unexpected("updater.pubkey is required and must be a string");
    s.pubkey = pubkey->get<std::string>();

    if (const auto windows = section.find("windows"); windows != section.end() && !windows->is_null()) {
        if (!windows->is_object()) return std::unexpected("updater.windows must be an object");
        if (const auto mode = windows->find("installMode"); mode != windows->end() && !mode->is_null()) {
            // A non-string installMode becomes "", which falls through to the error; an absent one
            // keeps the default mode.
            const std::string text = mode->is_string() ? mode->get<std::string>() : "";
            if (text == "basicUi") s.install_mode = InstallMode::basic_ui;
            else if (text == "quiet") s.install_mode = InstallMode::quiet;
            else if (text == "passive") s.install_mode = InstallMode::passive;
            else return std::unexpected("updater.windows.installMode must be \"basicUi\", \"quiet\" or \"passive\"");
        }
        if (const auto args = windows->find("installerArgs"); args != windows->end() && !args->is_null()) {
            auto list = read_strings(*args, "windows.installerArgs");
            if (!list) return std::unexpected(list.error());
            s.installer_args = std::move(*list);
        }
    }
    return s;
}

std::expected<UpdaterSettings, std::string> parse_updater_settings(std::string_view plugins_json) {
    // Parsing with exceptions off marks bad JSON as discarded instead of throwing.
    const Json plugins = Json::parse(plugins_json, nullptr, false);
    if (plugins.is_discarded() || !plugins.is_object()) return std::unexpected("the plug-in settings are not a JSON object");
    const auto it = plugins.find("updater");
    // A missing "updater" member is passed on as null, which the other overload rejects as
    // missing.
    return parse_updater_settings(it == plugins.end() ? Json() : *it);
}

}  // namespace mvn::updater
