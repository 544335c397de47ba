/*
 * Tests parse_updater_settings on the configured plugins section and on inline JSON sections:
 * every key read, defaults, and sections that must be refused.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/updater/settings.hpp"
#include "webshell/context_data.hpp"
#include "source_paths.hpp"

namespace {

using mvn::updater::InstallMode;
using mvn::updater::parse_updater_settings;
using nlohmann::json;

TEST(UpdaterSettings, ReadsTheConfiguredSection) {
    const auto s = parse_updater_settings(mvn::webshell::context_data().plugins_json);
    ASSERT_TRUE(s) << s.error();
    EXPECT_FALSE(s->endpoints.empty());
    EXPECT_FALSE(s->pubkey.empty());
    // The exact values below hold only for the source tree's own config directory; with any other
    // directory only non-empty endpoints and pubkey are required.
    if (std::string_view(MVN_CONFIG_DIR_USED) != MVN_SOURCE_DIR "/config") return;
    EXPECT_EQ(s->endpoints, std::vector<std::string>{"https://app.murmelvane.com/desktop/latest.json"});
    EXPECT_EQ(s->install_mode, InstallMode::passive);
    EXPECT_TRUE(s->installer_args.empty());
    EXPECT_FALSE(s->dangerous_insecure_transport_protocol || s->dangerous_accept_invalid_certs ||
                 s->dangerous_accept_invalid_hostnames);
}

TEST(UpdaterSettings, ReadsEveryKey) {
    // The transport flag is given in its hyphenated spelling here while the other two flags use
    // camel case, so the hyphenated key is read as well.
    const auto s = parse_updater_settings(json::parse(R"({
        "endpoints": ["http://127.0.0.1:9/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}"],
        "pubkey": "KEY",
        "windows": {"installMode": "quiet", "installerArgs": ["/D=C:\\x", "--flag"]},
        "dangerous-insecure-transport-protocol": true,
        "dangerousAcceptInvalidCerts": true,
        "dangerousAcceptInvalidHostnames": true
    })"));
    ASSERT_TRUE(s) << s.error();
    // Placeholders keep their place, braces percent-encoded as in a parsed URL.
    EXPECT_EQ(s->endpoints[0],
              "http://127.0.0.1:9/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D?kind=%7B%7Bbundle_type%7D%7D");
    EXPECT_EQ(s->pubkey, "KEY");
    EXPECT_EQ(s->install_mode, InstallMode::quiet);
    EXPECT_EQ(s->installer_args, (std::vector<std::string>{"/D=C:\\x", "--flag"}));
    EXPECT_TRUE(s->dangerous_insecure_transport_protocol && s->dangerous_accept_invalid_certs &&
                s->dangerous_accept_invalid_hostnames);
}

// A missing windows object or a missing installMode both give passive; the three other mode names
// map one to one.
TEST(UpdaterSettings, DefaultsAndModes) {
    const std::pair<const char*, InstallMode> modes[] = {
        {R"({"pubkey":"K"})", InstallMode::passive},
        {R"({"pubkey":"K","windows":{}})", InstallMode::passive},
        {R"({"pubkey":"K","windows":{"installMode":"basicUi"}})", InstallMode::basic_ui},
        {R"({"pubkey":"K","windows":{"installMode":"passive"}})", InstallMode::passive},
        {R"({"pubkey":"K","windows":{"installMode":"quiet"}})", InstallMode::quiet},
    };
    for (auto [text, mode] : modes) {
        const auto s = parse_updater_settings(json::parse(text));
        ASSERT_TRUE(s) << text;
        EXPECT_EQ(s->install_mode, mode) << text;
        // An empty endpoint list is accepted by parsing itself.
        EXPECT_TRUE(s->endpoints.empty()) << text;  // refused when the updater is built, not here
    }
}

// Besides wrong types and an unknown install mode, an http endpoint is refused unless the
// insecure-transport flag is true, and even with it a value that is not a URL is refused.
TEST(UpdaterSettings, RefusesInvalidSections) {
    const char* invalid[] = {
        R"(null)",
        R"([])",
        R"({"endpoints":["https://a.example/x"]})",                              // no pubkey
        R"({"endpoints":["https://a.example/x"],"pubkey":7})",
        R"({"endpoints":["http://a.example/x"],"pubkey":"K"})",                  // not https
        R"({"endpoints":["https://a.example/x","http://b.example/x"],"pubkey":"K"})",
        R"({"endpoints":["http://a.example/x"],"pubkey":"K","dangerousInsecureTransportProtocol":false})",
        R"({"endpoints":["not a url"],"pubkey":"K","dangerousInsecureTransportProtocol":true})",
        R"({"endpoints":"https://a.example/x","pubkey":"K"})",
        R"({"endpoints":[1],"pubkey":"K"})",
        R"({"pubkey":"K","windows":{"installMode":"silent"}})",
        R"({"pubkey":"K","windows":{"installerArgs":"/x"}})",
        R"({"pubkey":"K","windows":"passive"})",
        R"({"pubkey":"K","dangerousAcceptInvalidCerts":"yes"})",
    };
    for (const char* text : invalid) EXPECT_FALSE(parse_updater_settings(json::parse(text))) << text;
    // The string_view form parses the text itself; a section without a pubkey and text that is not
    // JSON both come back as errors rather than exceptions.
    EXPECT_FALSE(parse_updater_settings(std::string_view(R"({"deep-link":{}})")));
    EXPECT_FALSE(parse_updater_settings(std::string_view("not json")));
}

}  // namespace
