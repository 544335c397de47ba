// The update check against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include "features/updater/updater.hpp"
#include "updater/test_server.hpp"

namespace {

using namespace mvn::updater;
using mvn::test::TestServer;

Updater test_updater(std::vector<std::string> endpoints, PlatformIdentity platform = this_platform()) {
    UpdaterSettings s;
    s.endpoints = std::move(endpoints);
    s.pubkey = "unused";
    s.dangerous_insecure_transport_protocol = true;
    UpdateHost host;
    host.executable_path = [] { return std::filesystem::path("/opt/murmelvane/murmelvane"); };
    auto u = build_updater(std::move(s), "0.1.0", std::move(host));
    EXPECT_TRUE(u) << u.error();
    u->platform = platform;
    return *u;
}

// A flat manifest whose signature is always "SIG"; the check only reports the URL and never
// requests it.
std::string manifest(std::string_view version, std::string_view url = "http://127.0.0.1:9/p.exe") {
    return R"({"version":")" + std::string(version) + R"(","url":")" + std::string(url) + R"(","signature":"SIG"})";
}

TEST(UpdateCheck, DecidesByVersionAndPlatform) {
    TestServer server;
    const std::string windows_only =
        R"({"version":"0.1.0","platforms":{"windows-x86_64":{"url":"http://127.0.0.1:9/w.exe","signature":"S"}}})";
    struct Case {
        TestServer::Answer answer;
        PlatformIdentity platform;
        enum { none, update, error } expected;
        const char* version = "";
    };
    const PlatformIdentity nsis{"windows", "x86_64", "nsis"};
    // Current version 0.1.0: 0.1.0-beta.1 is a prerelease of it and counts as older, 0.1.1-beta.1
    // is newer, a leading "v" is dropped, "0.1.0+1" is expected to count as an update, 201 is read
    // like 200, and 204 means no update.
    const Case cases[] = {
        {{204, ""}, nsis, Case::none},
        {{200, manifest("0.1.0")}, nsis, Case::none},
        {{200, manifest("0.0.9")}, nsis, Case::none},
        {{200, manifest("0.1.0-beta.1")}, nsis, Case::none},
        {{200, manifest("0.1.1-beta.1")}, nsis, Case::update, "0.1.1-beta.1"},
        {{200, manifest("v0.2.0")}, nsis, Case::update, "0.2.0"},
        {{200, manifest("0.1.0+1")}, nsis, Case::update, "0.1.0+1"},
        {{201, manifest("1.0.0")}, nsis, Case::update, "1.0.0"},
        // The same version but no entry for this platform fails rather than reporting no update.
        {{200, windows_only}, {"linux", "x86_64", "unknown"}, Case::error},
        {{200, windows_only}, nsis, Case::none},
    };
    for (const auto& c : cases) {
        // One server serves every case; each case replaces the answer at the same path.
        server.answer("/latest.json", c.answer);
        const auto result = check(test_updater({server.url("/latest.json")}, c.platform));
        SCOPED_TRACE(c.answer.body);
        switch (c.expected) {
        // The result is an error or an optional release: none means a successful check with
        // nothing newer.
        case Case::none: ASSERT_TRUE(result) << result.error(); EXPECT_FALSE(*result); break;
        case Case::update:
            ASSERT_TRUE(result && *result) << (result ? "no update" : result.error());
            EXPECT_EQ((*result)->version, c.version);
            EXPECT_EQ((*result)->url, "http://127.0.0.1:9/p.exe");
            EXPECT_EQ((*result)->signature, "SIG");
            break;
        case Case::error: EXPECT_FALSE(result); break;
        }
    }
}

TEST(UpdateCheck, WalksTheEndpointsInOrder) {
    TestServer server;
    server.answer("/204", {204, ""});
    server.answer("/500", {500, "oops"});
    server.answer("/html", {200, "<html>not json</html>"});
    server.answer("/invalid", {200, R"({"version":"1.0.0","url":"http://127.0.0.1:9/p.exe"})"});
    server.answer("/valid", {200, manifest("1.0.0")});
    const std::string unreachable = TestServer::unreachable_url("/x");

    struct Case {
        std::vector<std::string> paths;  // "!" stands for the unreachable endpoint
        bool update;
        const char* error;                // a part of the error text, or nullptr
        std::vector<std::string> requested;
    };
    // 204 ends the walk with no update, a 5xx status or an invalid manifest moves on to the next
    // endpoint, a non-JSON body ends the check at once, and an unreachable endpoint is skipped;
    // when nothing succeeds, a remembered manifest or transport error is reported rather than the
    // last status.
    const Case cases[] = {
        {{"/204", "/valid"}, false, nullptr, {"/204"}},                       // 204 stops the list
        {{"/500", "/valid"}, true, nullptr, {"/500", "/valid"}},
        {{"/500"}, false, "500", {"/500"}},                                   // the no-release error names the status
        {{"/html", "/valid"}, false, "not JSON", {"/html"}},                  // ends the check at once
        {{"/invalid", "/valid"}, true, nullptr, {"/invalid", "/valid"}},
        {{"/invalid", "/500"}, false, "signature", {"/invalid", "/500"}},     // the remembered manifest error
        {{"!", "/valid"}, true, nullptr, {"/valid"}},
        {{"!", "/500"}, false, "127.0.0.1", {"/500"}},                        // the remembered transport error
        {{"!"}, false, "127.0.0.1", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> endpoints;
        for (const auto& p : c.paths) endpoints.push_back(p == "!" ? unreachable : server.url(p));
        // The server is shared across cases, so only requests made after this point belong to the
        // current case.
        const auto before = server.requests().size();
        const auto result = check(test_updater(endpoints, {"windows", "x86_64", "nsis"}));
        std::vector<std::string> requested;
        for (auto i = before; i < server.requests().size(); ++i) requested.push_back(server.requests()[i].path);
        SCOPED_TRACE(testing::PrintToString(c.paths));
        EXPECT_EQ(requested, c.requested);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
        } else {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->has_value(), c.update);
        }
    }
}

TEST(UpdateCheck, SendsItsHeadersAndFillsThePlaceholders) {
    TestServer server;
    server.answer("/windows/x86_64/0.1.0/nsis", {200, manifest("0.1.0")});
    // Placeholders are filled whether their braces arrive percent-encoded or literal.
    const std::string templated = server.url("/%7B%7Btarget%7D%7D/{{arch}}/%7B%7Bcurrent_version%7D%7D/{{bundle_type}}");
    auto u = test_updater({templated}, {"windows", "x86_64", "nsis"});
    // request_url fills target, arch, current version and bundle type from the updater's platform
    // and version.
    EXPECT_EQ(request_url(templated, u), server.url("/windows/x86_64/0.1.0/nsis"));
    ASSERT_TRUE(check(u));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/windows/x86_64/0.1.0/nsis");
    // Header names are looked up in lower case.
    EXPECT_EQ(requests[0].headers["accept"], "application/json");
    EXPECT_EQ(requests[0].headers["user-agent"], "murmelvane-updater/0.1.0");

    // A configured Accept header is not doubled.
    u.headers = {{"Accept", "application/vnd.murmelvane+json"}, {"X-Channel", "stable"}};
    ASSERT_TRUE(check(u));
    requests = server.requests();
    EXPECT_EQ(requests[1].headers["accept"], "application/vnd.murmelvane+json");
    EXPECT_EQ(requests[1].headers["x-channel"], "stable");

    const auto linux_url = request_url(server.url("/{{target}}-{{arch}}-{{bundle_type}}"),
                                       test_updater({templated}, {"linux", "x86_64", "unknown"}));
    // A bundle type of "unknown" is filled in as it stands.
    EXPECT_EQ(linux_url, server.url("/linux-x86_64-unknown"));
}

TEST(UpdateDownload, ReadsThePackageOrNamesTheStatus) {
    TestServer server;
    // A 3 MiB body whose bytes vary with their position, so a truncated or reordered download
    // would not compare equal.
    std::string package(3 << 20, '\0');
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7 + (i >> 11));
    server.answer("/p.exe", {200, package});
    server.answer("/gone.exe", {410, "gone"});
    const auto u = test_updater({server.url("/latest.json")});
    // The release to fetch: version, URL, signature and two fields left empty.
    const auto ok = download(u, {"0.2.0", server.url("/p.exe"), "SIG", {}, {}});
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_TRUE(std::string(ok->begin(), ok->end()) == package);
    EXPECT_EQ(server.requests().back().headers["accept"], "application/octet-stream");
    const auto gone = download(u, {"0.2.0", server.url("/gone.exe"), "SIG", {}, {}});
    ASSERT_FALSE(gone);
    // A failed download's error names the HTTP status, here 410.
    EXPECT_NE(gone.error().find("410"), std::string::npos) << gone.error();
    EXPECT_FALSE(download(u, {"0.2.0", TestServer::unreachable_url("/p.exe"), "SIG", {}, {}}));
}

// Refused: no endpoint, a version without three parts, an executable path that cannot be found,
// and an executable path with no directory part.
TEST(UpdaterBuild, RefusesWhatItCannotWorkWith) {
    UpdaterSettings s;
    s.pubkey = "K";
    UpdateHost host;
    host.executable_path = [] { return std::filesystem::path("/opt/murmelvane/murmelvane"); };
    EXPECT_FALSE(build_updater(s, "0.1.0", host));  // no endpoint
    s.endpoints = {"https://app.murmelvane.com/desktop/latest.json"};
    EXPECT_TRUE(build_updater(s, "0.1.0", host));
    EXPECT_FALSE(build_updater(s, "0.1", host));
    host.executable_path = [] { return std::expected<std::filesystem::path, std::string>(std::unexpect, "gone"); };
    EXPECT_FALSE(build_updater(s, "0.1.0", host));
    host.executable_path = [] { return std::filesystem::path("murmelvane"); };  // no directory
    EXPECT_FALSE(build_updater(s, "0.1.0", host));
}

}  // namespace

namespace {

// A proxy given with the request replaces the system's (the organisation's policy): a check for
// a host that does not resolve reaches the recording server as the proxy, by its absolute URL.
TEST(UpdateCheck, GoesThroughTheGivenProxy) {
    TestServer proxy;
    auto u = test_updater({"http://mirror.invalid/latest.json"});
    // The updater is pointed at the recording server as its proxy, so the request goes there
    // instead of to the unresolvable host.
    u.host.proxy = proxy.url("");
    EXPECT_FALSE(check(u));  // the recording server answers 404
    const auto requests = proxy.requests();  // a copy: the server's list is handed out by value
    ASSERT_EQ(requests.size(), 1u);
    // WinHTTP names the default port too.
    const auto& target = requests[0].path;
    EXPECT_TRUE(target == "http://mirror.invalid/latest.json" || target == "http://mirror.invalid:80/latest.json") << target;
}

}  // namespace
