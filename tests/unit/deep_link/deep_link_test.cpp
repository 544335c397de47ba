// Which links the shell recognises, and the route each opens.
#include <gtest/gtest.h>

#include "features/deep_link/deep_link.hpp"
#include "features/deep_link/link_url.hpp"

namespace mvn::test {

using mvn::deep_link::deep_link_route;
using mvn::deep_link::link_event_urls;
using mvn::deep_link::link_in_args;
using nlohmann::json;

// Each case pairs a link with the route it should open, or nullopt when it opens none. Read
// together, only the host o gives a route, and its case is kept. Userinfo, port, query and
// fragment are dropped. Dot segments, also written as %2e, are resolved but clamped at /o, e.g.
// /o/chat/../../admin gives /o/admin. Encoded slashes or backslashes next to dots are refused, and
// a bare /o/ yields nothing.
TEST(DeepLinkRoute, RoutesOfLinks) {
    const struct {
        const char* url;
        // A string is the exact path expected, without query or fragment.
        std::optional<std::string> route;
    } cases[] = {
        {"murmelvane://o/chat/42", "/o/chat/42"},
        {"murmelvane://o/chat/42?x=1#top", "/o/chat/42"},
        {"murmelvane://o:/chat/42", "/o/chat/42"},  // an empty port
        {"murmelvane://o:x/../../account/logout", std::nullopt},  // a path must follow the authority with "/"
        {"murmelvane://o:x/chat", std::nullopt},
        {"murmelvane:/.//o/chat/42", std::nullopt},  // no host
        {"murmelvane:/..//o/chat/42", std::nullopt},
        {"a: ", std::nullopt},
        {"MurmelVane://o/chat/42", "/o/chat/42"},  // the scheme is read in lower case
        {"murmelvane://o/a/b/", "/o/a/b/"},
        {"murmelvane://o/chat%2F42/%E4%BD%A0", "/o/chat%2F42/%E4%BD%A0"},  // stays encoded
        {"murmelvane://o/chat/../../admin", "/o/admin"},                    // cannot climb out of /o
        {"murmelvane://o/%2e%2e/x", "/o/x"},
        {"murmelvane://o/..%2f..%2fx", std::nullopt},  // a server decoding "%2F" first would leave /o/
        {"murmelvane://o/..%5C..%5Cx", std::nullopt},
        {"murmelvane://o/chat/a%2Cb", "/o/chat/a%2Cb"},  // reserved escapes stay as written
        {"murmelvane://o/a/./b/.", "/o/a/b/"},
        {"murmelvane://o//twice", "/o//twice"},
        {"murmelvane://user@o:8/x", "/o/x"},
        {"murmelvane://o/", std::nullopt},
        {"murmelvane://o", std::nullopt},
        {"murmelvane://o?a=1", std::nullopt},
        {"murmelvane://o/?a=1", std::nullopt},
        {"murmelvane://o/..", std::nullopt},
        {"murmelvane://O/chat/42", std::nullopt},  // the host keeps its case
        {"murmelvane://app/chat/42", std::nullopt},
        {"murmelvane:o/chat/42", std::nullopt},
        {"murmelvanex://o/chat/42", std::nullopt},
        {"https://o/chat/42", std::nullopt},
        {"murmelvane://o/chat 42", std::nullopt},  // not a URL
        {"/o/chat/42", std::nullopt},
        {"", std::nullopt},
    };
    // Streaming the URL names the failing case, since this loop has no SCOPED_TRACE.
    for (const auto& c : cases) EXPECT_EQ(deep_link_route(c.url), c.route) << c.url;
}

TEST(DeepLinkCheck, OnlyASingleLinkArgumentOfAConfiguredScheme) {
    // With only this scheme configured, an https link is refused even when its path would be a
    // valid route.
    const std::vector<std::string> schemes = {"murmelvane"};
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> link;
    } cases[] = {
        {{"/usr/bin/murmelvane", "murmelvane://o/chat/42"}, "murmelvane://o/chat/42"},
        {{"/usr/bin/murmelvane", "MURMELVANE://o/x/../y"}, "murmelvane://o/y"},
        {{"/usr/bin/murmelvane", "murmelvane://app"}, "murmelvane://app"},  // recognised, though it has no route
        // A path beginning with "//" after the dot segments stays hostless.
        {{"/usr/bin/murmelvane", "murmelvane:/.//o/chat/42"}, "murmelvane:/.//o/chat/42"},
        {{"/usr/bin/murmelvane", "murmelvane:/.//evil.example/x"}, "murmelvane:/.//evil.example/x"},
        {{"/usr/bin/murmelvane", "murmelvane:/a/..//evil.example/x"}, "murmelvane:/.//evil.example/x"},
        {{"/usr/bin/murmelvane", "murmelvane://o:x/../../account/logout"}, std::nullopt},
        {{"/usr/bin/murmelvane", "murmelvane: "}, std::nullopt},
        {{"/usr/bin/murmelvane", "MURMELVANE:]"}, std::nullopt},
        {{"/usr/bin/murmelvane"}, std::nullopt},
        {{"/usr/bin/murmelvane", "--autostart"}, std::nullopt},
        {{"/usr/bin/murmelvane", "murmelvane://o/a", "murmelvane://o/b"}, std::nullopt},
        {{"/usr/bin/murmelvane", "--autostart", "murmelvane://o/a"}, std::nullopt},
        {{"/usr/bin/murmelvane", "https://app.murmelvane.com/o/chat"}, std::nullopt},
        {{"/usr/bin/murmelvane", "not a url"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(link_in_args(c.args, schemes), c.link) << testing::PrintToString(c.args);
}

// What the shell checks is what it passes on: the link's text names the same host and gives
// the same route when read again.
TEST(DeepLinkCheck, TheTextPassedOnReadsAsWhatWasChecked) {
    // Every link here, including the hostless ones whose path starts with //, must read the same
    // before and after normalising, so the passed-on text never gains a host the checked link
    // lacked.
    for (const char* url : {"murmelvane:/.//o/chat/42", "murmelvane:/.//evil.example/x", "murmelvane://o/a/../b?q#f",
                            "murmelvane:o/chat", "murmelvane://o/%2e%2e//x", "murmelvane:/%2e//o/x"}) {
        SCOPED_TRACE(url);
        // A two-element argv with a dummy program name is the shape link_in_args accepts, so text
        // holds the normalised link.
        const auto text = link_in_args({"m", url}, {"murmelvane"});
        ASSERT_TRUE(text);
        // first reads the raw argument and again reads the normalised text; again->text equalling
        // *text shows that normalising that text changes nothing more.
        const auto first = mvn::deep_link::parse_link_url(url);
        const auto again = mvn::deep_link::parse_link_url(*text);
        ASSERT_TRUE(first && again);
        EXPECT_EQ(again->host, first->host);
        EXPECT_EQ(again->path, first->path);
        EXPECT_EQ(again->text, *text);
        // Following the passed-on text opens the same route as the checked link, or none for both.
        EXPECT_EQ(deep_link_route(*text), deep_link_route(url));
    }
}

// A bare string, an object, null, or an array with a single non-string or non-URL element rejects
// the whole payload; good entries are not salvaged.
TEST(DeepLinkEvent, PayloadIsAnArrayOfUrls) {
    EXPECT_EQ(link_event_urls(json::array({"murmelvane://o/a", "murmelvane://o/b"})),
              (std::vector<std::string>{"murmelvane://o/a", "murmelvane://o/b"}));
    // An empty array is valid and gives an empty list, not nullopt.
    EXPECT_EQ(link_event_urls(json::array()), std::vector<std::string>{});
    for (const json& bad : {json("murmelvane://o/a"), json::object({{"url", "murmelvane://o/a"}}), json(nullptr),
                            json::array({"murmelvane://o/a", 1}), json::array({"murmelvane://o/a", "no url"})})
        EXPECT_EQ(link_event_urls(bad), std::nullopt) << bad.dump();
}

// The schemes array is read from the desktop section in order; a null document or a section
// without schemes gives an empty list instead of an error.
TEST(DeepLinkConfig, SchemesOfThePluginSection) {
    EXPECT_EQ(mvn::deep_link::configured_schemes(json::parse(R"({"desktop":{"schemes":["murmelvane","other"]}})")),
              (std::vector<std::string>{"murmelvane", "other"}));
    EXPECT_TRUE(mvn::deep_link::configured_schemes(json(nullptr)).empty());
    EXPECT_TRUE(mvn::deep_link::configured_schemes(json::parse(R"({"desktop":{}})")).empty());
}

}  // namespace mvn::test
