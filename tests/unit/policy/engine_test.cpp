// The engine's share of the policies: hardware acceleration and the proxy with its bypass list.
#include "features/policy/engine.hpp"

#include <gtest/gtest.h>

namespace {

using namespace mvn::policy;

// In each case only the policies that are given get set. The server passes through as written,
// with or without a scheme. The bypass list is split on ';' and ',', then trimmed, with empty
// entries dropped: " *.corp.example; intranet ,,localhost;" gives three entries. Without a server,
// the bypass list is dropped.
TEST(EnginePolicies, HardwareAccelerationAndTheProxyWithItsBypassList) {
    struct Case {
        std::optional<bool> acceleration_off;
        std::optional<std::string> server, bypass;
        bool acceleration;
        std::string expected_server;
        std::vector<std::string> expected_bypass;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, true, "", {}},
        {true, std::nullopt, std::nullopt, false, "", {}},
        {false, "p.example:3128", std::nullopt, true, "p.example:3128", {}},
        {std::nullopt, "http://p.example:3128", " *.corp.example; intranet ,,localhost;", true, "http://p.example:3128",
         {"*.corp.example", "intranet", "localhost"}},
        {std::nullopt, std::nullopt, "intranet", true, "", {}},  // nothing to bypass without a proxy
    };
    for (const auto& c : cases) {
        Policies policies;
        if (c.acceleration_off) policies.set(PolicyId::disable_hardware_acceleration, *c.acceleration_off);
        if (c.server) policies.set(PolicyId::proxy_server, *c.server);
        if (c.bypass) policies.set(PolicyId::proxy_bypass_list, *c.bypass);
        const auto got = engine_settings_of(policies);
        EXPECT_EQ(got.hardware_acceleration, c.acceleration) << c.server.value_or("-");
        EXPECT_EQ(got.proxy_server, c.expected_server);
        EXPECT_EQ(got.proxy_bypass, c.expected_bypass) << c.bypass.value_or("-");
    }
}

TEST(EnginePolicies, TheProxyAsTheBridgeAgentsEnvironment) {
    using Env = std::vector<std::pair<std::string, std::string>>;
    Policies policies;
    EXPECT_EQ(proxy_environment(policies), Env{});
    policies.set(PolicyId::proxy_bypass_list, "intranet; .corp.example");
    EXPECT_EQ(proxy_environment(policies), Env{});
    policies.set(PolicyId::proxy_server, "proxy.corp.example:3128");
    EXPECT_EQ(proxy_environment(policies), (Env{{"https_proxy", "http://proxy.corp.example:3128"},
                                                {"http_proxy", "http://proxy.corp.example:3128"},
                                                {"no_proxy", "intranet,.corp.example"}}));
}

}  // namespace
