#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/url.hpp"

namespace {

using mvn::util::default_port;
using mvn::util::parse_url;
using mvn::util::url_host;
using mvn::util::url_origin;

TEST(Url, OriginDropsDefaultPortsAndEverythingAfterTheHost) {
    struct Case {
        const char* url;
        const char* origin;
        const char* host;
    };
    const Case cases[] = {
        {"https://app.murmelvane.com/", "https://app.murmelvane.com", "app.murmelvane.com"},
        {"https://app.murmelvane.com:443/a/b?q=1#f", "https://app.murmelvane.com", "app.murmelvane.com"},
        {"http://example.com:80", "http://example.com", "example.com"},
        {"http://example.com:443/", "http://example.com:443", "example.com"},
        {"https://example.com:80/", "https://example.com:80", "example.com"},
        {"http://127.0.0.1:3007/chat", "http://127.0.0.1:3007", "127.0.0.1"},
        {"http://example.com:03007/", "http://example.com:3007", "example.com"},
        {"http://example.com:/", "http://example.com", "example.com"},
        {"HTTPS://App.Murmelvane.COM/X", "https://app.murmelvane.com", "app.murmelvane.com"},
        {"http://user:secret@example.com/", "http://example.com", "example.com"},
        {"http://[::1]:3007/", "http://[::1]:3007", "[::1]"},
        {"https://[2001:DB8:0:0:0:0:0:1]/", "https://[2001:db8::1]", "[2001:db8::1]"},
        {"http://[::ffff:127.0.0.1]/", "http://[::ffff:127.0.0.1]", "[::ffff:127.0.0.1]"},
        {"ws://h:81/", "ws://h:81", "h"},
        {"file:///etc/hosts", "", ""},
        {"about:blank", "", ""},
        {"http:relative", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = parse_url(c.url);
        ASSERT_TRUE(url.has_value()) << url.error();
        EXPECT_EQ(url_origin(*url), c.origin);
        EXPECT_EQ(url_host(*url), c.host);
    }
}

TEST(Url, RejectsWhatIsNoAbsoluteUrl) {
    for (const char* text : {"", "/relative/path", "no scheme", "http://exa mple.com/", "http://host:65536/",
                             "http://host:99999999999999999999/", "http://[::1/",
                             // text with a character no URL holds never reaches the parser (it
                             // trips Boost.URL's assertions in builds that keep them)
                             "a: ", "a:\t", "http://h/\xe4", "x:\\y", "MURmELVANE:]", "http://h/[x]",
                             // after an authority, a path must begin with "/"
                             "murmelvane://o:x/../../account/logout", "http://h:p/x",
                             // a host that, once decoded, reads as an address followed by a path
                             "http://1.2.3%2e4%2e/x", "hht.p://22.222.221%2e21%2e",
                             // a scheme followed by nothing but "?" or "#" trips the parser's assertions
                             "a:?", "a:#", "HTTP:?"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_url(text).has_value());
    }
    EXPECT_TRUE(parse_url("http://host:65535/").has_value());
}

// What is checked is what goes on: a hostless URL keeps its path from reading as a host when
// written out, and reads back as the same URL.
TEST(Url, AHostlessPathIsNeverWrittenAsAHost) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"http:.///evil.example/x", "http:.///evil.example/x"},  // a path without "/" is kept as written
        {"http:/.//evil.example/x", "http:/.//evil.example/x"},
        {"murmelvane:/a/..//o/chat", "murmelvane:/.//o/chat"},
        {"http://h/a/..//x", "http://h//x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = parse_url(c.text);
        ASSERT_TRUE(url) << url.error();
        EXPECT_EQ(url->buffer(), c.written);
        EXPECT_EQ(url_host(*url), url_host(*parse_url(url->buffer())));
        EXPECT_EQ(parse_url(url->buffer())->buffer(), url->buffer());
    }
}

// Dot segments are resolved as a browser resolves them, so the path checked is the path loaded,
// and the URL written out reads back as itself.
TEST(Url, DotSegmentsAreResolvedAsABrowserResolvesThem) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"http://h/..//../c", "http://h/c"},
        {"http:/.//:a/../../c", "http:/c"},
        {"HTTP:/.//:08/../..//../c/h/..//../cA08/../..//../c", "http:/c"},
        {"http://h/a/%2E%2e/b/.?q=/../#/..", "http://h/b/?q=/../#/.."},
        {"http://h/a/../", "http://h/"},
        {"http://h/", "http://h/"},
        {"x:/.", "x:/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = parse_url(c.text);
        ASSERT_TRUE(url) << url.error();
        EXPECT_EQ(url->buffer(), c.written);
        EXPECT_EQ(parse_url(url->buffer())->buffer(), url->buffer());
    }
}

// Only escapes of unreserved characters are decoded: a decoded "%2F" would make new segments
// (and new dot segments) that the path checked did not have.
TEST(Url, EscapesOfReservedCharactersStayEncoded) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"http://h/o/..%2f..%2fx", "http://h/o/..%2F..%2Fx"},
        {"http://h/o/a%2cb%3f%23", "http://h/o/a%2Cb%3F%23"},
        {"http://h/o/..%5c..%5cx", "http://h/o/..%5C..%5Cx"},
        {"http://h/o/%41%7e%2d%e4%bd%a0", "http://h/o/A~-%E4%BD%A0"},
        {"http://h/o/x/%2e%2E/y", "http://h/o/y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = parse_url(c.text);
        ASSERT_TRUE(url) << url.error();
        EXPECT_EQ(url->buffer(), c.written);
        EXPECT_EQ(parse_url(url->buffer())->buffer(), url->buffer());
    }
}

TEST(Url, DefaultPorts) {
    EXPECT_EQ(default_port("http"), 80);
    EXPECT_EQ(default_port("https"), 443);
    EXPECT_EQ(default_port("ws"), 80);
    EXPECT_EQ(default_port("wss"), 443);
    EXPECT_EQ(default_port("ftp"), 21);
    EXPECT_EQ(default_port("file"), std::nullopt);
    EXPECT_EQ(default_port("HTTP"), std::nullopt);  // schemes are compared after normalisation
}

}  // namespace
