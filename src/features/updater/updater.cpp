/*
 * Implements the updater's steps over one Updater value. build_updater checks the settings, the
 * version and the program path, and fills in the user agent and a default exit. check fills each
 * endpoint's placeholders and asks it for a JSON manifest until one answers usably. download
 * fetches the package into memory, verify checks it against the configured minisign key, and
 * install writes out the installer, starts it and ends the process. Every request is built by
 * request_to, which carries the configured headers, the user agent, the TLS relaxations and the
 * host's proxy.
 */
#include "features/updater/updater.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "features/updater/minisign.hpp"
#include "features/updater/package.hpp"
#include "features/updater/path_text.hpp"

namespace mvn::updater {
namespace {

bool is_success(int status) { return status >= 200 && status < 300; }

bool same_name(std::string_view a, std::string_view b) {
    // std::ranges::equal also requires equal lengths, so only a six-character name can match
    // "Accept"; the cast to unsigned char keeps tolower away from negative values.
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

os::HttpRequest request_to(const Updater& u, std::string url, const char* accept) {
    os::HttpRequest request{std::move(url), u.headers, u.user_agent, u.settings.dangerous_accept_invalid_certs,
                            u.settings.dangerous_accept_invalid_hostnames, u.host.proxy, u.host.no_proxy};
    // A configured Accept header wins; otherwise the step's own type is added: application/json
    // for the manifest, application/octet-stream for the package.
    if (std::ranges::none_of(u.headers, [](const auto& h) { return same_name(h.name, "Accept"); }))
        request.headers.push_back({"Accept", accept});
    return request;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a value containing the pattern is not
    // replaced again; e.g. "a{{x}}b" with "{{x}}" replaced by "1" becomes "a1b".
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

}  // namespace

std::expected<Updater, std::string> build_updater(UpdaterSettings settings, std::string_view current_version,
                                                  UpdateHost host) {
    // An empty list, which the settings parser accepts, is refused here.
    if (settings.endpoints.empty()) return std::unexpected("no update endpoint is configured");
    auto version = util::parse_semver(current_version);
    if (!version) return std::unexpected("the running version is not a semantic version: " + version.error());
    if (!host.executable_path) return std::unexpected("the shell's program path cannot be determined");
    const auto exe = host.executable_path();
    if (!exe) return std::unexpected("the shell's program path cannot be determined: " + exe.error());
    // The installer command needs the program's directory, so an empty path or a bare file name is
    // refused now rather than at install time.
    if (exe->empty() || !exe->has_parent_path())
        return std::unexpected("the directory of the shell's program cannot be determined: " + path_text(*exe));
    // A host without an exit hook gets one that ends the process through std::exit.
    if (!host.exit_process) host.exit_process = [](int code) { std::exit(code); };
    Updater u;
    u.settings = std::move(settings);
    u.current_version = std::move(*version);
    u.user_agent = "murmelvane-updater/" + u.current_version.to_string();
    u.host = std::move(host);
    return u;
}

std::string request_url(std::string_view endpoint, const Updater& u) {
    std::string url(endpoint);
    const std::string version = u.current_version.to_string();
    // Both spellings are replaced because the settings keep braces percent-encoded; e.g. with
    // version 1.2.0, ".../%7B%7Bcurrent_version%7D%7D" becomes ".../1.2.0".
    const std::pair<std::string_view, std::string_view> values[] = {
        {"current_version", version}, {"target", u.platform.target}, {"arch", u.platform.arch},
        {"bundle_type", u.platform.package_kind}};
    for (const auto& [name, value] : values) {
        replace_all(url, "{{" + std::string(name) + "}}", value);
        replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
    }
    return url;
}

std::expected<std::optional<UpdateRecord>, std::string> check(const Updater& u) {
    // Holds the latest transport or manifest error; reading a manifest resets it, so a later
    // success outweighs earlier failures.
    std::optional<std::string> remembered;
    std::optional<Manifest> manifest;
    std::string last_status;  // names the last non-2xx answer in the no-release error
    for (const auto& endpoint : u.settings.endpoints) {
        const std::string url = request_url(endpoint, u);
        auto response = os::http_get(request_to(u, url, "application/json"));
        if (!response) {
            remembered = response.error();
            continue;
        }
        // A 204 from any endpoint ends the check with no update at once, without asking the
        // endpoints after it.
        if (response->status == 204) return std::nullopt;
        // A non-2xx status only sets last_status, not `remembered`, so when every endpoint answers
        // this way the error is the no-manifest one naming the last such answer.
        if (!is_success(response->status)) {
            last_status = " (" + url + " answered with HTTP status " + std::to_string(response->status) + ")";
            continue;
        }
        // Parsed with exceptions off; a body that is not JSON ends the whole check, unlike an
        // invalid manifest, which moves on to the next endpoint.
        const auto json = nlohmann::json::parse(response->body, nullptr, false);
        if (json.is_discarded()) return std::unexpected("the answer of " + url + " is not JSON");
        auto read = read_manifest(json);
        if (!read) {
            remembered = "invalid update manifest from " + url + ": " + read.error();
            continue;
        }
        manifest = std::move(*read);
        remembered.reset();
        break;
    }
    // If one endpoint failed in transport and a later one answered 500, the transport error is the
    // one reported.
    if (remembered) return std::unexpected(*remembered);
    if (!manifest) return std::unexpected("no valid release manifest was found" + last_status);

    // The platform entry is looked up even when the version is not newer, so a manifest lacking
    // this platform is an error either way.
    const bool newer = manifest->version > u.current_version;
    const auto keys = platform_keys(u.platform);
    auto entry = find_platform_entry(*manifest, keys);
    if (!entry) {
        std::string tried;
        for (const auto& k : keys) tried += (tried.empty() ? "" : ", ") + k;
        return std::unexpected("the update manifest has no entry for this platform (" + tried + ")");
    }
    // An equal or older version is no update.
    if (!newer) return std::nullopt;
    return UpdateRecord{manifest->version.to_string(), std::move(entry->url), std::move(entry->signature),
                        std::move(manifest->notes), std::move(manifest->pub_date)};
}

std::expected<std::vector<std::uint8_t>, std::string> download(const Updater& u, const UpdateRecord& record) {
    // The record's URL is used as given, without filling placeholders.
    auto response = os::http_get(request_to(u, record.url, "application/octet-stream"));
    if (!response) return std::unexpected("download failed: " + response.error());
    if (!is_success(response->status))
        return std::unexpected("download of " + record.url + " failed with HTTP status " + std::to_string(response->status));
    return std::move(response->body);
}

std::expected<void, std::string> verify(const Updater& u, std::span<const std::uint8_t> package,
                                        std::string_view signature) {
    // The key is decoded on each call; key, signature text and verification failures each get
    // their own prefix.
    const auto key = decode_public_key(u.settings.pubkey);
    if (!key) return std::unexpected("the configured public key cannot be decoded: " + key.error());
    const auto sig = decode_signature(signature);
    if (!sig) return std::unexpected("the package signature cannot be decoded: " + sig.error());
    if (auto verified = verify_signature(package, *sig, *key); !verified)
        return std::unexpected("signature verification failed: " + verified.error());
    return {};
}

std::expected<void, std::string> install(const Updater& u, std::span<const std::uint8_t> package) {
    auto prepared = prepare_installer(package);
    if (!prepared) return std::unexpected(prepared.error());
    // The path is asked for again because the installer command needs the program's directory.
    const auto exe = u.host.executable_path();
    if (!exe) return std::unexpected("the shell's program path cannot be determined: " + exe.error());
    const auto command = installer_command(prepared->kind, prepared->file, u.settings.install_mode, u.host.args,
                                           u.settings.installer_args, system_root(), exe->parent_path());
    // Removes the prepared folder, ignoring errors; used only on the failure paths, so a started
    // installer keeps its files.
    const auto discard = [&] {
        std::error_code ec;
        std::filesystem::remove_all(prepared->dir, ec);
    };
    if (auto supported = u.launcher.supported(); !supported) {
        discard();
        return std::unexpected("the verified installer cannot be started: " + supported.error());
    }
    // The shell is only taken down once the installer runs: one that could not be started (no
    // such file, refused by the user or by policy) leaves the shell running on its version.
    if (auto opened = u.launcher.open(command); !opened) {
        discard();
        return std::unexpected("the installer could not be started: " + opened.error());
    }
    // Clean-up runs only once the installer has started, then the process ends with code 0.
    if (u.host.pre_exit_cleanup) u.host.pre_exit_cleanup();
    u.host.exit_process(0);
    // Reached only when the host's exit hook returns.
    return {};
}

}  // namespace mvn::updater
