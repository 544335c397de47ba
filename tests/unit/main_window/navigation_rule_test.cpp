/*
 * Pins down the pure rules the main window uses for navigation: which hosts count as trusted, and
 * whether a URL loads in the shell, opens outside or is cancelled. Page navigations are judged by
 * host first and by scheme only when the host is untrusted; new windows are never allowed to stay
 * inside.
 */
#include "features/main_window/navigation_rule.hpp"

#include <gtest/gtest.h>

namespace mw = mvn::main_window;
using mw::Verdict;

namespace {

constexpr std::string_view domain = "murmelvane.com";

TEST(TrustedHost, TheDomainItsSubdomainsAndTheTwoLoopbackNames) {
    struct Case {
        std::string_view host;
        bool trusted;
    };
    const Case cases[] = {
        {"murmelvane.com", true},
        {"app.murmelvane.com", true},
        {"a.b.c.murmelvane.com", true},
        {"127.0.0.1", true},
        {"localhost", true},
        {"evilmurmelvane.com", false},    // ends in the domain without the dot
        {".murmelvane.com", false},       // nothing before the dot
        {"murmelvane.com.evil.net", false},
        {"murmelvane.co", false},
        {"urmelvane.com", false},
        {"[::1]", false},
        {"127.0.0.2", false},
        {"localhost.localdomain", false},
        {"", false},
        {"MURMELVANE.COM", false},        // the parser lower-cases; the rule compares as given
    };
    for (const Case& c : cases) EXPECT_EQ(mw::is_trusted_host(c.host, domain), c.trusted) << c.host;
}

TEST(NavigationRule, AllowsTrustedHostsAndSendsOnlyWebMailAndPhoneOutside) {
    struct Case {
        std::string_view url;
        Verdict verdict;
    };
    // The verdict comes from the parsed host, so credentials before @ only matter in deciding
    // which host it is: with app.<domain>@evil.example the host is evil.example. Untrusted
    // http(s), mailto and tel go outside; any other scheme or unparsable text is cancelled.
    const Case cases[] = {
        {"https://app.murmelvane.com/o/chat/42?x=1#y", Verdict::allow},
        {"http://murmelvane.com:8080/", Verdict::allow},
        {"wss://app.murmelvane.com/socket", Verdict::allow},          // scheme plays no part
        {"http://127.0.0.1:3007/", Verdict::allow},
        {"http://localhost:1/", Verdict::allow},
        {"https://APP.Murmelvane.COM/", Verdict::allow},              // the parser lower-cases
        {"https://user:pw@app.murmelvane.com/", Verdict::allow},
        {"https://app.murmelvane.com@evil.example/", Verdict::open_outside},
        {"https://evilmurmelvane.com/", Verdict::open_outside},
        {"https://example.com/a", Verdict::open_outside},
        {"http://[::1]:3007/", Verdict::open_outside},
        {"mailto:someone@example.com", Verdict::open_outside},
        {"tel:+861234567", Verdict::open_outside},
        {"file:///etc/passwd", Verdict::cancel},
        {"file://murmelvane.com/x", Verdict::allow},                  // a trusted host is a trusted host
        {"smb://server/share", Verdict::cancel},
        {"javascript:alert(1)", Verdict::cancel},
        {"murmelvane://o/chat/1", Verdict::cancel},
        {"about:blank", Verdict::cancel},
        {"data:text/html,hi", Verdict::cancel},
        {"vscode://file/x", Verdict::cancel},
        {"not a url", Verdict::cancel},
        {"", Verdict::cancel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mw::judge_navigation(c.url, domain), c.verdict) << c.url;
}

// Takes no domain: even a trusted URL goes outside, web, mail and phone URLs open outside, and the
// rest are cancelled.
TEST(NavigationRule, NewWindowsNeverStayInTheShell) {
    EXPECT_EQ(mw::judge_new_window("https://app.murmelvane.com/o/file/1"), Verdict::open_outside);
    EXPECT_EQ(mw::judge_new_window("https://example.com/"), Verdict::open_outside);
    EXPECT_EQ(mw::judge_new_window("mailto:a@b.c"), Verdict::open_outside);
    EXPECT_EQ(mw::judge_new_window("file:///tmp/x"), Verdict::cancel);
    EXPECT_EQ(mw::judge_new_window("ms-settings:"), Verdict::cancel);
}

}  // namespace
