#pragma once
// The update component: check the service for a newer version, download its package, verify
// the package's minisign signature and hand over to its installer.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/updater/installer_start.hpp"
#include "features/updater/manifest.hpp"
#include "features/updater/platform.hpp"
#include "features/updater/settings.hpp"
#include "features/updater/update_host.hpp"
#include "os/http_client.hpp"
#include "util/semver.hpp"

namespace mvn::updater {

struct Updater {
    UpdaterSettings settings;
    util::SemVer current_version;
    PlatformIdentity platform = this_platform();
    std::vector<os::HttpHeader> headers;  // configured request headers (this program has none)
    std::string user_agent;
    UpdateHost host;
    InstallerLauncher launcher = system_installer_launcher();
};

// Fails when no endpoint is configured, the version is not a semantic version, or the shell's
// program path or its directory cannot be determined.
std::expected<Updater, std::string> build_updater(UpdaterSettings settings, std::string_view current_version,
                                                  UpdateHost host);

// The endpoint with its placeholders ({{current_version}}, {{target}}, {{arch}},
// {{bundle_type}}, also percent-encoded) filled in.
std::string request_url(std::string_view endpoint, const Updater& updater);

// No value: no newer version (or the service said 204). An error: no endpoint answered
// usably, the manifest is invalid, or it has no entry for this platform.
std::expected<std::optional<UpdateRecord>, std::string> check(const Updater& updater);

// The whole package, in memory.
std::expected<std::vector<std::uint8_t>, std::string> download(const Updater& updater, const UpdateRecord& record);

// Against the configured public key; `signature` is the manifest's (base64) signature text.
std::expected<void, std::string> verify(const Updater& updater, std::span<const std::uint8_t> package,
                                        std::string_view signature);

// Writes the verified package's installer to disk, runs the pre-exit clean-up, starts the
// installer and ends the process with exit code 0, whether or not the start succeeded.
// Returns only with an error (or in tests, whose exit hook returns).
std::expected<void, std::string> install(const Updater& updater, std::span<const std::uint8_t> package);

}  // namespace mvn::updater
