// The grant table as the build resolves it from config/permissions and config/capabilities.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "util/url.hpp"
#include "webshell/context.hpp"
#include "source_paths.hpp"

namespace {

using namespace mvn::webshell;

// Assembles the context from the build's context data on the first call and keeps only its grant
// table; because it is a function-local static, later calls return that same object.
const Acl& table() {
    static const Acl acl = assemble_context(context_data())->acl;
    return acl;
}

// Compares the configuration directory the build used, as text, with the source tree's config
// folder; the tests that check rows belonging to that configuration skip when it is another one.
bool in_source_config() { return std::string_view(MVN_CONFIG_DIR_USED) == MVN_SOURCE_DIR "/config"; }

TEST(AclTable, HoldsExactlyTheBuiltInRowsByGroupAndTheShellCommands) {
    if (!in_source_config()) GTEST_SKIP() << "built against another configuration";
    // Expected built-in commands by group; each pair becomes a key of the form
    // "plugin:<group>|<command>", so group "path" with command "join" gives "plugin:path|join".
    const std::map<std::string, std::set<std::string>> groups{
        {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                 "supports_multiple_windows", "version", "webshell_version"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                  "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                  "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                  "set_text", "text"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"resources", {"close"}},
        {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                  "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                  "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                    "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                    "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme",
                    "title"}},
    };
    // Shell commands carry bare keys with no plugin prefix; the loop below adds the built-in keys
    // to this same set.
    std::set<std::string> expected{"shell_bridge_start", "shell_bridge_status", "shell_bridge_stop", "shell_notify",
                                   "shell_set_badge"};
    std::size_t builtins = 0;
    for (auto& [group, commands] : groups)
        for (auto& command : commands) {
            expected.insert("plugin:" + group + "|" + command);
            ++builtins;
        }
    // Guards the list above: the nine groups hold 8+4+5+22+8+1+12+4+28 = 92 commands, so adding or
    // dropping one changes this count.
    EXPECT_EQ(builtins, 92u);
    std::set<std::string> actual;
    // Only the keys are compared here; the grants behind each key are checked in the loop below.
    for (auto& [key, grants] : table().grants) actual.insert(key);
    EXPECT_EQ(actual, expected);
    // The total follows from the two sets: 92 built-in keys plus the 5 shell keys.
    EXPECT_EQ(actual.size(), 97u);
    EXPECT_TRUE(table().denied.empty());

    // Every grant, whatever its key, is limited to windows labelled "main" and names no webview.
    for (auto& [key, grants] : table().grants) {
        SCOPED_TRACE(key);
        for (auto& g : grants) {
            EXPECT_EQ(g.windows, std::vector<std::string>{"main"});
            EXPECT_TRUE(g.webviews.empty());
        }
        // A built-in carries exactly one grant, and it covers local pages only.
        if (key.starts_with("plugin:")) {
            ASSERT_EQ(grants.size(), 1u);
            EXPECT_EQ(grants[0].origin, OriginKind::local);
        } else if (key == "shell_set_badge") {
            // Granted by the main window's web-origin capability alone: its local pages, then the web origin's.
            ASSERT_EQ(grants.size(), 2u);
            EXPECT_EQ(grants[0].origin, OriginKind::local);
            ASSERT_EQ(grants[1].origin, OriginKind::remote);
            EXPECT_EQ(grants[1].remote->host, "app.murmelvane.com");
        } else {
            // Local twice (both capabilities), then the web origin's pages.
            ASSERT_EQ(grants.size(), 3u);
            EXPECT_EQ(grants[0].origin, OriginKind::local);
            EXPECT_EQ(grants[1].origin, OriginKind::local);
            ASSERT_EQ(grants[2].origin, OriginKind::remote);
            EXPECT_EQ(grants[2].remote->scheme, "https");
            EXPECT_EQ(grants[2].remote->host, "app.murmelvane.com");
        }
    }
}

TEST(AclTable, TheRemotePatternAdmitsTheWebOriginsHostOnTheDefaultPortWithAnyPathQueryAndFragment) {
    if (!in_source_config()) GTEST_SKIP() << "built against another configuration";
    // Index 2 is the remote grant, following the order the first test checks; at() throws when the
    // key is absent, and the test then fails.
    const UrlPattern& pattern = *table().grants.at("shell_notify")[2].remote;
    // URLs paired with whether the pattern must admit them: the host must match exactly, with no
    // subdomain, parent domain or added suffix, the scheme must be https, and only the default
    // port passes.
    const std::pair<const char*, bool> cases[] = {
        {"https://app.murmelvane.com", true},
        {"https://app.murmelvane.com/", true},
        {"https://app.murmelvane.com/o/chat/42?x=1#top", true},
        {"https://app.murmelvane.com/o/chat/1#*top", true},  // a "*" in the text
        {"https://app.murmelvane.com/*?*=*#*", true},
        {"https://app.murmelvane.com:443/deep/path", true},  // the default port, written out
        {"https://APP.Murmelvane.com/", true},                // hosts compare as parsed: lower case
        {"https://app.murmelvane.com:8443/", false},
        {"http://app.murmelvane.com/", false},
        {"https://murmelvane.com/", false},
        {"https://www.murmelvane.com/", false},
        {"https://x.app.murmelvane.com/", false},
        {"https://app.murmelvane.com.evil.example/", false},
        {"https://127.0.0.1/", false},
        {"wss://app.murmelvane.com/", false},
    };
    for (auto [url, admitted] : cases) {
        auto parsed = mvn::util::parse_url(url);
        // A URL that does not parse ends the test before the pattern is asked about it.
        ASSERT_TRUE(parsed) << url;
        EXPECT_EQ(pattern.matches(*parsed), admitted) << url;
    }
}

TEST(AclTable, KnowsEveryCommandOfEveryManifestGrantedOrNot) {
    // known holds every command a manifest names, whether granted or not, while grants holds only
    // the admitted ones, so every key of grants must also be in known.
    const auto& known = table().known;
    // Most of these keys are not in the grant table; being known is what earns them a refusal
    // instead of "not found" from the channel, as the permission tests show.
    for (auto key : {"plugin:window|show", "plugin:window|hide", "plugin:window|close", "plugin:updater|check",
                     "plugin:dialog|open", "plugin:deep-link|get_current", "plugin:autostart|enable",
                     "plugin:opener|open_url", "shell_notify"})
        EXPECT_TRUE(known.contains(key)) << key;
    for (auto& [key, grants] : table().grants) EXPECT_TRUE(known.contains(key)) << key;
    EXPECT_FALSE(known.contains("plugin:nothing|here"));
}

// A pattern written without a path or query gets "*" for path, query and fragment, so it admits
// any of them; a path that is given stays literal apart from its own wildcards.
TEST(UrlPatternParsing, EmptyOrRootPathsAndEmptyQueriesBecomeWildcards) {
    auto p = parse_url_pattern("https://app.murmelvane.com");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->path, "*");
    EXPECT_EQ(p->query, "*");
    EXPECT_EQ(p->fragment, "*");
    EXPECT_EQ(parse_url_pattern("https://app.murmelvane.com/")->path, "*");
    auto exact = parse_url_pattern("https://h.example:8443/a/*?q=1");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->port, 8443);
    EXPECT_TRUE(exact->matches(*mvn::util::parse_url("https://h.example:8443/a/b?q=1")));
    EXPECT_FALSE(exact->matches(*mvn::util::parse_url("https://h.example:8443/b?q=1")));
    // Text that does not parse as a URL gives an empty result instead of a pattern.
    EXPECT_FALSE(parse_url_pattern("not a url"));
}

TEST(GlobMatch, LabelPatterns) {
    // Each case is pattern, text and expected result: "*" matches any run of characters, including
    // none; "?" matches exactly one; case matters; and the whole text must be consumed.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"main", "main", true},   {"main", "main2", false}, {"main", "Main", false}, {"main", "", false},
        {"*", "anything", true},  {"ma*", "main", true},    {"m?in", "main", true},  {"*n", "main", true},
        {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
        // A "*" in the text is text like any other: the pattern's "*" matches it too.
        {"*", "*", true},         {"*", "*x", true},        {"*", "x*", true},       {"*", "**", true},
        {"*", "", true},          {"a*", "a*b", true},      {"*b", "*b", true},      {"?", "*", true},
        {"a*c", "a*c", true},     {"a*c", "a*b", false},    {"x", "*", false},       {"*x", "*", false},
    };
    for (auto [pattern, text, match] : cases) EXPECT_EQ(glob_match(pattern, text), match) << pattern << " " << text;
}

}  // namespace
