#pragma once
// The updater's settings: the `updater` section of the application configuration.
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace mvn::updater {

// How the installer is asked to run.
enum class InstallMode { basic_ui, quiet, passive };

struct UpdaterSettings {
    // Where the manifest is requested, tried in order. Kept as configured, except that the
    // braces of placeholders are percent-encoded, as in a parsed URL.
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 of a minisign public-key file
    InstallMode install_mode = InstallMode::passive;
    std::vector<std::string> installer_args;
    bool dangerous_insecure_transport_protocol = false;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;
};

// Validates the section: endpoints are URLs, https unless insecure transport is allowed;
// `pubkey` is given. An empty endpoint list is valid here; building the updater refuses it.
std::expected<UpdaterSettings, std::string> parse_updater_settings(const nlohmann::json& section);

// The section from the plug-in settings of the application context.
std::expected<UpdaterSettings, std::string> parse_updater_settings(std::string_view plugins_json);

}  // namespace mvn::updater
