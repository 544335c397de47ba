/*
 * Tests route_url, which joins an in-app route onto the current window address. The scheme, user
 * info, host and port of the current address stay, and its path, query and fragment are replaced
 * by the route. The route is read as percent-encoded path text: '?', '#' and non-ASCII characters
 * are escaped, valid escapes are kept, a '%' that starts no valid escape becomes %25, and dot
 * segments are resolved. A route that would end outside /o/, even through escaped dots or slashes,
 * gives an error, as does a current address that does not parse.
 */
#include "features/main_window/route.hpp"

#include <gtest/gtest.h>

namespace {

// Example: /o/a?b#c on an origin-only address becomes /o/a%3Fb%23c, so the '?' and '#' stay inside
// one path segment instead of starting a query or fragment.
TEST(Route, ReplacesPathQueryAndFragmentAndKeepsTheOrigin) {
    struct Case {
        std::string_view current, route, expected;
    };
    const Case cases[] = {
        {"https://app.murmelvane.com/o/home?tab=2#top", "/o/chat/42", "https://app.murmelvane.com/o/chat/42"},
        {"http://127.0.0.1:3007/", "/o/chat/42", "http://127.0.0.1:3007/o/chat/42"},
        {"https://user@app.murmelvane.com:8443/x", "/o/", "https://user@app.murmelvane.com:8443/o/"},
        {"https://app.murmelvane.com/", "/o/a?b#c", "https://app.murmelvane.com/o/a%3Fb%23c"},
        {"https://app.murmelvane.com/", "/o/空间", "https://app.murmelvane.com/o/%E7%A9%BA%E9%97%B4"},
        // A route is percent-encoded text: its escapes are kept, not encoded again.
        {"https://app.murmelvane.com/", "/o/chat/%E4%BD%A0", "https://app.murmelvane.com/o/chat/%E4%BD%A0"},
        {"https://app.murmelvane.com/", "/o/chat%2F42", "https://app.murmelvane.com/o/chat%2F42"},
        {"https://app.murmelvane.com/", "/o/100%/%zz/%4", "https://app.murmelvane.com/o/100%25/%25zz/%254"},
        {"https://app.murmelvane.com/", "/o/a/../b/./c", "https://app.murmelvane.com/o/b/c"},
        // written as the window's own reading of the address will write it: reserved escapes kept
        {"https://app.murmelvane.com/", "/o/a%2cb%41", "https://app.murmelvane.com/o/a%2CbA"},
    };
    for (const Case& c : cases) {
        auto url = mvn::main_window::route_url(c.current, c.route);
        // ASSERT ends this case on an error, so the dereference below only ever reads a URL.
        ASSERT_TRUE(url) << c.current << " " << url.error();
        EXPECT_EQ(*url, c.expected) << c.current << " + " << c.route;
    }
}

// The routes either lie outside /o/ as written, climb out with .. segments, hide the dots or
// slashes behind escapes such as %2e, %2F or %5c, or start with // which a browser reads as
// another host; each must give an error rather than a URL.
TEST(Route, WhatLeavesTheAppsRoutesIsNone) {
    // However a browser would read the path, it must stay under /o/.
    for (const char* route : {"/ox/../../account/logout", "/o/../account/logout", "/o/%2e%2e/account", "/o/.%2E/x",
                              "/o", "o/x", "", "/account", "/o/x/../../y", "//evil.example/o/x",
                              "/o/..%2F..%2Fx", "/o/..%2f..%2faccount", "/o/..%5c..%5cx", "/o/x/..%2F..%2F..%2Fy"}) {
        // Labels any failure with the route that caused it.
        SCOPED_TRACE(route);
        EXPECT_FALSE(mvn::main_window::route_url("https://app.murmelvane.com/o/home", route));
    }
}

// The current address can cause the error too: an empty one or one with no scheme fails even with
// a good route.
TEST(Route, AnUnreadableUrlIsAnError) {
    EXPECT_FALSE(mvn::main_window::route_url("", "/o/x"));
    EXPECT_FALSE(mvn::main_window::route_url("no scheme", "/o/x"));
}

}  // namespace
