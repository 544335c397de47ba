// The network coming back on Windows: which connectivity changes count, played through the event
// sink as the Network List Manager calls it, and the real subscription under Wine, which either
// works or says plainly why the system cannot report changes.
#include <windows.h>
#include <netlistmgr.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "webshell/win/network_win.hpp"

namespace {

using mvn::webshell::win::make_network_events;
using mvn::webshell::win::network_came_back;
using mvn::webshell::win::subscribe_network;

constexpr auto none = NLM_CONNECTIVITY_DISCONNECTED;
constexpr auto no_traffic = NLM_CONNECTIVITY(NLM_CONNECTIVITY_IPV4_NOTRAFFIC | NLM_CONNECTIVITY_IPV6_NOTRAFFIC);
constexpr auto local = NLM_CONNECTIVITY_IPV4_LOCALNETWORK;
constexpr auto subnet6 = NLM_CONNECTIVITY_IPV6_SUBNET;
constexpr auto internet4 = NLM_CONNECTIVITY(NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_NOTRAFFIC);
constexpr auto internet6 = NLM_CONNECTIVITY(NLM_CONNECTIVITY_IPV6_INTERNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK);

TEST(NetworkWin, OnlyAChangeThatBringsTheNetworkBackCounts) {
    const struct {
        NLM_CONNECTIVITY before, now;
        bool back;
    } cases[] = {
        {none, internet4, true},      {no_traffic, local, true},   {none, subnet6, true},
        {local, internet6, true},     {no_traffic, internet6, true},
        {internet4, internet6, false},  // another way to the internet, never gone
        {internet4, local, false},    {local, none, false},        {none, no_traffic, false},
        {local, subnet6, false},      {none, none, false},
    };
    for (const auto& c : cases) EXPECT_EQ(network_came_back(c.before, c.now), c.back) << c.before << " -> " << c.now;
}

TEST(NetworkWin, TheSinkCallsBackOnceForEachReturnOfTheNetwork) {
    int back = 0;
    const auto events = make_network_events(internet4, [&] { ++back; });
    for (const auto now : {internet6, none, no_traffic, local, internet4, internet4, none, internet6})
        EXPECT_EQ(events->ConnectivityChanged(now), S_OK);
    EXPECT_EQ(back, 3);  // none -> local, local -> internet, none -> internet
}

TEST(NetworkWin, TheSystemsSubscriptionWorksOrSaysWhyNot) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        auto subscription = subscribe_network([] {});
        if (subscription) {
            EXPECT_TRUE(*subscription);
        } else {
            EXPECT_THAT(subscription.error(), ::testing::StartsWith("the system does not report network changes ("));
            std::printf("no network change events here: %s\n", subscription.error().c_str());
        }
    }
    CoUninitialize();
}

}  // namespace
