// Every page call passes the invoke key and the grant table before anything runs.
#include <gtest/gtest.h>

#include "shell_fixture.hpp"
#include "util/diagnostic.hpp"

namespace {

using namespace mvn::webshell;
using mvn::webshell::testing::shell_commands;
using mvn::webshell::testing::ShellFixture;

// The bases the shell is built against: the release base is the web origin, and the dev base is a
// loopback server on port 3007.
constexpr const char* release_base = "https://app.murmelvane.com/";
constexpr const char* dev_base = "http://127.0.0.1:3007/";

// The exact text the channel returns for a command the grant table does not admit.
std::string refusal(const std::string& key) { return "Command " + key + " not allowed by ACL"; }

TEST(ChannelPermissions, ByVariantOriginAndCommand) {
    struct Case {
        const char* base;
        const char* page;
        bool shell;     // the shell's four commands run
        bool builtins;  // granted built-ins run
    };
    // Under the release base only the web origin's pages get anything; under the dev base its own
    // loopback page gets everything, while the web origin's pages get the shell commands but not
    // the built-ins, since each built-in carries only a local grant.
    const Case cases[] = {
        {release_base, "https://app.murmelvane.com/", true, true},
        {release_base, "https://app.murmelvane.com/o/chat/42?x=1#top", true, true},
        {release_base, "https://app.murmelvane.com:443/any", true, true},
        {release_base, "https://www.murmelvane.com/", false, false},   // another host of the domain
        {release_base, "https://murmelvane.com/", false, false},
        {release_base, "http://127.0.0.1:3007/", false, false},        // loopback
        {release_base, "http://localhost/", false, false},
        {release_base, "https://app.murmelvane.com:8443/", false, false},  // another port
        {release_base, "http://app.murmelvane.com/", false, false},
        {release_base, "about:blank", false, false},
        {release_base, "", false, false},
        {dev_base, "http://127.0.0.1:3007/", true, true},
        {dev_base, "http://127.0.0.1:3007/o/x?y#z", true, true},
        {dev_base, "https://app.murmelvane.com/o/chat/1", true, false},  // remote, matching the pattern
        {dev_base, "https://www.murmelvane.com/", false, false},
        {dev_base, "http://localhost:3007/", false, false},
        {dev_base, "http://127.0.0.1:3008/", false, false},
        {dev_base, "https://app.murmelvane.com:8443/", false, false},
    };
    // Commands in the grant table; a path argument goes with each call so that is_absolute has the
    // input it needs.
    const std::vector<std::string> granted_builtins{"plugin:app|version", "plugin:window|get_all_windows",
                                                    "plugin:path|is_absolute"};
    // Manifest commands that are not granted, plus shell-style names; every one of them gets the
    // refusal text rather than "not found".
    const std::vector<std::string> refused_builtins{"plugin:updater|check",         "plugin:dialog|open",
                                                    "plugin:deep-link|get_current", "plugin:window|show",
                                                    "plugin:window|hide",           "plugin:window|close",
                                                    "plugin:autostart|enable",      "plugin:opener|open_url",
                                                    "shell_bridge",                 "shell_anything"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " " + c.page);
        // A fresh fixture for each case, so the replies and ran record of one case do not carry
        // over into the next.
        ShellFixture shell(c.base);
        auto main = shell.open("main", c.page);
        for (auto& key : shell_commands) {
            auto reply = main->invoke(key);
            ASSERT_TRUE(reply) << key;
            EXPECT_EQ(reply->ok, c.shell) << key;
            // A command that runs replies with "ran " followed by its key; a refused one replies
            // with the refusal text.
            EXPECT_EQ(reply->value, c.shell ? Json("ran " + key) : Json(refusal(key))) << key;
        }
        for (auto& key : granted_builtins) {
            auto reply = main->invoke(key, {{"path", "/x"}});
            ASSERT_TRUE(reply) << key;
            EXPECT_EQ(reply->ok, c.builtins) << key << " " << reply->value;
            // Only a refusal is checked for its exact text; an admitted call may still fail on its
            // own terms.
            if (!c.builtins) {
                EXPECT_EQ(reply->value, refusal(key));
            }
        }
        for (auto& key : refused_builtins) {
            auto reply = main->invoke(key);
            ASSERT_TRUE(reply) << key;
            EXPECT_FALSE(reply->ok);
            EXPECT_EQ(reply->value, refusal(key));
        }
        // Refused calls never reach a body.
        if (!c.shell) {
            EXPECT_TRUE(shell.ran.empty());
        }
    }
}

TEST(ChannelPermissions, TheWebOriginsPageMayCallAllNinetySixInARelease) {
    ShellFixture shell(release_base);
    auto main = shell.open("main", "https://app.murmelvane.com/o/chat/42");
    // Walks every key in the grant table, in the build's configuration.
    for (auto& [key, grants] : shell.app->context().acl.grants) {
        auto reply = main->invoke(key);
        ASSERT_TRUE(reply) << key;
        // It may fail for want of arguments or support, but never for want of permission.
        if (!reply->ok) {
            EXPECT_NE(reply->value, refusal(key));
            EXPECT_NE(reply->value, "Command " + key + " not found");
        }
    }
}

TEST(ChannelPermissions, AnyOtherWindowLabelIsRefusedEverything) {
    ShellFixture shell(release_base);
    // Every grant names only windows labelled "main", so a window with any other label is refused
    // even when it shows the web origin's page.
    auto other = shell.open("other", "https://app.murmelvane.com/");
    for (auto key : {"shell_notify", "plugin:app|version", "plugin:event|listen"}) {
        // Arguments are supplied so that a refusal cannot come from missing input.
        auto reply = other->invoke(key, {{"event", "x"}, {"handler", 1}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->value, refusal(key));
    }
    EXPECT_TRUE(shell.ran.empty());
}

TEST(ChannelPermissions, UnknownPluginGroupsAndCommandsAreNotFound) {
    ShellFixture shell(release_base);
    auto main = shell.open("main", "https://app.murmelvane.com/");
    // An unknown group, an unknown command in a known group, an empty group and command, and a key
    // with no "|" all reply "not found".
    for (std::string key : {"plugin:nothing|here", "plugin:window|nothing", "plugin:|", "plugin:event"}) {
        auto reply = main->invoke(key);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->value, "Command " + key + " not found");
    }
}

TEST(ChannelPermissions, ARequestWithoutTheInvokeKeyIsDroppedWithOneLine) {
    ShellFixture shell(release_base);
    auto main = shell.open("main", "https://app.murmelvane.com/");
    const std::string key = *main->invoke_key();
    // The key is 32 characters long; the bodies below lack it, carry a wrong, truncated or null
    // key, or are not a request object at all.
    EXPECT_EQ(key.size(), 32u);
    const std::vector<std::string> bodies{
        request_body("", 1, "shell_notify", Json::object()),
        request_body(std::string(32, '0'), 2, "shell_notify", Json::object()),
        request_body(key.substr(1), 3, "shell_notify", Json::object()),
        R"({"id":4,"cmd":"shell_notify","args":{}})",
        R"({"key":null,"id":5,"cmd":"shell_notify"})",
        "not json",
        "[]",
    };
    for (auto& body : bodies) {
        ::testing::internal::CaptureStderr();
        main->send_page_message(body);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Each dropped body logs exactly one line with the diagnostic prefix, and that line never
        // contains the key.
        EXPECT_TRUE(err.starts_with(mvn::util::diagnostic_prefix)) << body;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << body;
        EXPECT_EQ(err.find(key), std::string::npos);
    }
    // For all seven bodies, nothing was evaluated in the page and no command body ran.
    EXPECT_TRUE(main->evaluated().empty());  // nothing answered
    EXPECT_TRUE(shell.ran.empty());
    // Another app (process) has another key.
    ShellFixture other(release_base);
    // The key differs from one fixture to the next, so one app instance's key is of no use to
    // another.
    EXPECT_NE(*other.open("main", "https://app.murmelvane.com/")->invoke_key(), key);
}

// Members of the wrong type are read as missing: the message gets the usual one-line refusal
// (no reply, since no id can be trusted) and the shell goes on.
TEST(ChannelPermissions, AMessageOfTheWrongShapeIsRefusedWithOneLine) {
    ShellFixture shell(release_base);
    auto main = shell.open("main", "https://app.murmelvane.com/");
    // A listener is registered first so the test can check afterwards that it survived the
    // malformed messages.
    main->invoke("plugin:event|listen", {{"event", "e"}, {"handler", 1}});
    const Json key = *main->invoke_key();
    // Every body has the right key but an unusable document or id member: "7", -1 and 1.5 are each
    // refused as an id, so an id must be a non-negative integer.
    const Json bodies[] = {
        {{"key", key}, {"document", 0}},
        {{"key", key}, {"document", "x"}},
        {{"key", key}, {"document", nullptr}},
        {{"key", key}, {"document", Json::array({true})}},
        {{"key", key}, {"id", "7"}, {"cmd", "shell_notify"}},
        {{"key", key}, {"id", -1}, {"cmd", "shell_notify"}},
        {{"key", key}, {"id", 1.5}, {"cmd", "shell_notify"}},
    };
    for (const Json& body : bodies) {
        ::testing::internal::CaptureStderr();
        main->send_page_message(body.dump());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err.starts_with(mvn::util::diagnostic_prefix)) << body;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << body;
    }
    // The page's listener is still there: none of these started a new document.
    shell.app->emit("e", 1);
    EXPECT_EQ(main->events().size(), 1u);
    // Wrongly typed command and arguments are answered as refusals.
    EXPECT_FALSE(main->invoke("plugin:app|name", Json::array())->ok);
    // Here cmd is a number, but the id 90 is valid, so the refusal comes back as a reply carrying
    // that id.
    main->send_page_message(Json{{"key", key}, {"id", 90}, {"cmd", 5}}.dump());
    ASSERT_TRUE(main->reply(90));
    EXPECT_FALSE(main->reply(90)->ok);
}

}  // namespace
