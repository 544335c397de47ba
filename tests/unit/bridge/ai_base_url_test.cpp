#include <gtest/gtest.h>

#include "features/bridge/launch_inputs.hpp"

namespace {

using mvn::bridge::AddressRefusal;
using mvn::bridge::ai_base_url;

TEST(AiBaseUrl, IsTheWindowOriginFollowedByAi) {
    struct Case {
        const char* window_url;
        const char* base;
    };
    const Case cases[] = {
        {"https://app.murmelvane.com/", "https://app.murmelvane.com/ai"},
        {"https://app.murmelvane.com/o/chat/42?tab=files#top", "https://app.murmelvane.com/ai"},
        {"https://app.murmelvane.com:443/", "https://app.murmelvane.com/ai"},
        {"http://example.com:80/x", "http://example.com/ai"},
        {"http://127.0.0.1:3007/", "http://127.0.0.1:3007/ai"},
        {"https://example.com:8443/", "https://example.com:8443/ai"},
        {"http://example.com:443/", "http://example.com:443/ai"},
        {"http://[::1]:3007/", "http://[::1]:3007/ai"},
        {"https://[2001:db8::1]/", "https://[2001:db8::1]/ai"},
        {"HTTPS://APP.Murmelvane.com/", "https://app.murmelvane.com/ai"},
        {"https://user:secret@app.murmelvane.com/", "https://app.murmelvane.com/ai"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window_url);
        const auto base = ai_base_url(c.window_url);
        ASSERT_TRUE(base.has_value());
        EXPECT_EQ(*base, c.base);
    }
}

TEST(AiBaseUrl, RefusesOtherSchemesPagesWithoutAHostAndNonUrls) {
    struct Case {
        const char* window_url;
        AddressRefusal refusal;
    };
    const Case cases[] = {
        {"file:///home/u/index.html", AddressRefusal::not_http},
        {"about:blank", AddressRefusal::not_http},
        {"murmelvane://o/chat", AddressRefusal::not_http},
        {"ftp://example.com/", AddressRefusal::not_http},
        {"wss://example.com/", AddressRefusal::not_http},
        {"data:text/html,hi", AddressRefusal::not_http},
        {"http:relative", AddressRefusal::not_http},
        {"http:///path", AddressRefusal::not_http},
        {"", AddressRefusal::unreadable},
        {"not a url", AddressRefusal::unreadable},
        {"http://host:70000/", AddressRefusal::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window_url);
        const auto base = ai_base_url(c.window_url);
        ASSERT_FALSE(base.has_value());
        EXPECT_EQ(base.error(), c.refusal);
    }
}

}  // namespace
