#include "features/main_window/route.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Route, ReplacesPathQueryAndFragmentAndKeepsTheOrigin) {
    struct Case {
        std::string_view current, route, expected;
    };
    const Case cases[] = {
        {"https://app.murmelvane.com/o/home?tab=2#top", "/o/chat/42", "https://app.murmelvane.com/o/chat/42"},
        {"http://127.0.0.1:3007/", "/o/chat/42", "http://127.0.0.1:3007/o/chat/42"},
        {"https://user@app.murmelvane.com:8443/x", "/o", "https://user@app.murmelvane.com:8443/o"},
        {"https://app.murmelvane.com/", "/o/a?b#c", "https://app.murmelvane.com/o/a%3Fb%23c"},
        {"https://app.murmelvane.com/", "/o/空间", "https://app.murmelvane.com/o/%E7%A9%BA%E9%97%B4"},
    };
    for (const Case& c : cases) {
        auto url = mvn::main_window::route_url(c.current, c.route);
        ASSERT_TRUE(url) << c.current << " " << url.error();
        EXPECT_EQ(*url, c.expected) << c.current << " + " << c.route;
    }
}

TEST(Route, AnUnreadableUrlIsAnError) {
    EXPECT_FALSE(mvn::main_window::route_url("", "/o/x"));
    EXPECT_FALSE(mvn::main_window::route_url("no scheme", "/o/x"));
}

}  // namespace
