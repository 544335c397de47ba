#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "webshell/context_data.hpp"
#include "source_paths.hpp"

namespace {

using mvn::webshell::context_data;

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Context, CarriesTheConfiguredValues) {
    const auto& c = context_data();
    const std::array<std::pair<std::string_view, std::string_view>, 9> cases{{
        {c.product_name, "Murmelvane"},
        {c.version, "0.1.0"},
        {c.identifier, "com.murmelvane.desktop"},
        {c.service_domain, "murmelvane.com"},
        {c.web_origin, "https://app.murmelvane.com"},
        {c.dev_url, "http://127.0.0.1:3007/"},
        {c.package.name, "Murmelvane"},
        {c.package.description, "Murmelvane Windows desktop shell"},
        {c.package.package_name, "murmelvane-windows"},
    }};
    for (auto [actual, expected] : cases) EXPECT_EQ(actual, expected);
    EXPECT_EQ(c.package.version, c.version);
    EXPECT_TRUE(c.package.authors.empty());
    EXPECT_TRUE(c.page_api_injection);
    EXPECT_EQ(c.service_domain.size(), 14u);
}

TEST(Context, FrontendBaseFollowsTheVariant) {
    const auto& c = context_data();
    EXPECT_EQ(c.frontend_base, c.dev_build ? "http://127.0.0.1:3007/" : "https://app.murmelvane.com/");
}

TEST(Context, PluginSectionsAreTheConfiguredOnes) {
    const auto plugins = nlohmann::json::parse(context_data().plugins_json);
    const auto app = nlohmann::json::parse(read_file(MVN_CONFIG_DIR_USED "/app.json"));
    EXPECT_EQ(plugins, app["plugins"]);
    if (std::string_view(MVN_CONFIG_DIR_USED) != MVN_SOURCE_DIR "/config") return;
    EXPECT_EQ(plugins["deep-link"]["desktop"]["schemes"], nlohmann::json::array({"murmelvane"}));
    EXPECT_EQ(plugins["updater"]["endpoints"], nlohmann::json::array({"https://app.murmelvane.com/desktop/latest.json"}));
    EXPECT_EQ(plugins["updater"]["windows"]["installMode"], "passive");
    EXPECT_EQ(plugins["updater"]["pubkey"].get<std::string>().size(), 152u);
    EXPECT_EQ(plugins.size(), 2u);
}

TEST(Context, DefaultIconIsTheFirstIcoImageAsOpaqueRgba) {
    const auto& c = context_data();
    ASSERT_EQ(c.default_icon_width, 32u);
    ASSERT_EQ(c.default_icon_height, 32u);
    ASSERT_EQ(c.default_icon_rgba.size(), 4096u);
    for (std::size_t i = 3; i < c.default_icon_rgba.size(); i += 4) ASSERT_EQ(c.default_icon_rgba[i], 255) << i;
}

TEST(Context, AgentScriptIsTheFileByteForByte) {
    const auto file = read_file(MVN_SOURCE_DIR "/tools/claude-bridge/bridge.mjs");
    const auto& agent = context_data().agent_script;
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), agent.begin(), agent.end()));
}

}  // namespace
