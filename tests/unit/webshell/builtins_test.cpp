// The built-in groups the grant table admits answer as the page expects.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell_fixture.hpp"

namespace {

using namespace mvn::webshell;
using mvn::webshell::testing::ShellFixture;

// Fails the test unless a reply came and succeeded, printing the value or "no reply", and returns
// the value, or null JSON when no reply came, so callers can compare the result directly.
Json ok(const std::optional<PageReply>& reply) {
    EXPECT_TRUE(reply && reply->ok) << (reply ? reply->value.dump() : "no reply");
    return reply ? reply->value : Json();
}

TEST(Builtins, AppGroupReportsTheApplication) {
    ShellFixture shell;
    auto main = shell.open("main", "https://app.murmelvane.com/");
    EXPECT_EQ(ok(main->invoke("plugin:app|name")), "Murmelvane");
    EXPECT_EQ(ok(main->invoke("plugin:app|version")), "0.1.0");
    EXPECT_EQ(ok(main->invoke("plugin:app|identifier")), "com.murmelvane.desktop");
    EXPECT_EQ(ok(main->invoke("plugin:app|supports_multiple_windows")), true);
    EXPECT_TRUE(ok(main->invoke("plugin:app|webshell_version")).is_string());
    // A back-button listener is refused here even though the command is in the grant table.
    auto mobile = main->invoke("plugin:app|register_listener", {{"event", "back-button"}, {"handler", 1}});
    EXPECT_FALSE(mobile->ok);
}

TEST(Builtins, WindowQueriesAnswerForTheCallerOrANamedWindow) {
    ShellFixture shell;
    auto main = shell.open("main", "https://app.murmelvane.com/");
    // The backend's window details are set directly, and the queries below read them back.
    main->details.inner_size = {1280, 800};
    main->details.outer_size = {1290, 840};
    main->details.scale_factor = 1.5;
    main->details.theme = "dark";
    main->details.monitor = MonitorInfo{"DP-1", {0, 0}, {2560, 1440}, 1.5};
    shell.backend->monitor_list = {*main->details.monitor, MonitorInfo{"HDMI-1", {2560, 0}, {1920, 1080}, 1.0}};

    // Without a label, each query answers for the calling window.
    EXPECT_EQ(ok(main->invoke("plugin:window|get_all_windows")), Json{"main"});
    EXPECT_EQ(ok(main->invoke("plugin:window|title")), "Murmelvane");
    EXPECT_EQ(ok(main->invoke("plugin:window|inner_size")), (Json{{"width", 1280}, {"height", 800}}));
    EXPECT_EQ(ok(main->invoke("plugin:window|outer_size", {{"label", "main"}})), (Json{{"width", 1290}, {"height", 840}}));
    EXPECT_EQ(ok(main->invoke("plugin:window|scale_factor")), 1.5);
    EXPECT_EQ(ok(main->invoke("plugin:window|is_visible")), true);
    EXPECT_EQ(ok(main->invoke("plugin:window|is_maximized")), false);
    EXPECT_EQ(ok(main->invoke("plugin:window|theme")), "dark");
    EXPECT_EQ(ok(main->invoke("plugin:window|current_monitor"))["name"], "DP-1");
    EXPECT_EQ(ok(main->invoke("plugin:window|primary_monitor"))["name"], "DP-1");
    EXPECT_EQ(ok(main->invoke("plugin:window|available_monitors")).size(), 2u);
    // x = 3000 falls in the second monitor, which starts at 2560 and is 1920 wide; x = -5 lies
    // left of both monitors, so that answer is null.
    EXPECT_EQ(ok(main->invoke("plugin:window|monitor_from_point", {{"x", 3000}, {"y", 10}}))["name"], "HDMI-1");
    EXPECT_EQ(ok(main->invoke("plugin:window|monitor_from_point", {{"x", -5}, {"y", 10}})), nullptr);
    EXPECT_EQ(ok(main->invoke("plugin:webview|get_all_webviews")),
              (Json{{{"windowLabel", "main"}, {"label", "main"}}}));
    EXPECT_EQ(ok(main->invoke("plugin:webview|webview_size")), (Json{{"width", 1280}, {"height", 800}}));

    // The first toggle maximizes a window that can be resized.
    ok(main->invoke("plugin:window|internal_toggle_maximize"));
    EXPECT_TRUE(main->details.maximized);
    main->details.resizable = false;  // a window that cannot be resized is not maximized by it
    // With resizable false, the toggle leaves maximized as it was, which is still true.
    ok(main->invoke("plugin:window|internal_toggle_maximize"));
    EXPECT_TRUE(main->details.maximized);

    // A label that names no window gives a failing reply whose value is the lookup error, not a
    // permission refusal.
    EXPECT_EQ(main->invoke("plugin:window|title", {{"label", "nope"}})->value, "window not found: nope");
    // After this, the size query fails and its reply carries the backend's failure text unchanged.
    shell.backend->fail("info", "no display");
    EXPECT_EQ(main->invoke("plugin:window|inner_size")->value, "no display");
    // Backends that cannot answer say so; nothing crashes.
    EXPECT_EQ(main->invoke("plugin:window|cursor_position")->value, std::string(not_supported_by_backend));
}

TEST(Builtins, PathGroupWorksOnPathText) {
    namespace fs = std::filesystem;
    ShellFixture shell;
    auto main = shell.open("main", "https://app.murmelvane.com/");
    // Built with std::filesystem so the separators match the host system.
    const std::string a = (fs::path("dir") / "sub" / "file.tar.gz").string();
    EXPECT_EQ(ok(main->invoke("plugin:path|basename", {{"path", a}})), "file.tar.gz");
    // ext strips only a matching suffix, so ".gz" taken from "file.tar.gz" leaves "file.tar".
    EXPECT_EQ(ok(main->invoke("plugin:path|basename", {{"path", a}, {"ext", ".gz"}})), "file.tar");
    EXPECT_EQ(ok(main->invoke("plugin:path|dirname", {{"path", a}})), (fs::path("dir") / "sub").string());
    // extname returns the last extension without its dot; a name with no extension, and dirname of
    // a name with no directory part, are both errors.
    EXPECT_EQ(ok(main->invoke("plugin:path|extname", {{"path", a}})), "gz");
    EXPECT_FALSE(main->invoke("plugin:path|extname", {{"path", "README"}})->ok);
    EXPECT_FALSE(main->invoke("plugin:path|dirname", {{"path", "file"}})->ok);
    EXPECT_EQ(ok(main->invoke("plugin:path|join", {{"paths", {"dir", "sub", "file.tar.gz"}}})), a);
    // A non-string element in paths makes the call fail.
    EXPECT_FALSE(main->invoke("plugin:path|join", {{"paths", {"dir", 3}}})->ok);
    // normalize works on the text alone: "dir/../x" becomes "x".
    EXPECT_EQ(ok(main->invoke("plugin:path|normalize", {{"path", (fs::path("dir") / ".." / "x").string()}})), "x");
    EXPECT_EQ(ok(main->invoke("plugin:path|is_absolute", {{"path", "relative"}})), false);
    EXPECT_EQ(ok(main->invoke("plugin:path|is_absolute", {{"path", fs::current_path().string()}})), true);
    // A relative path given to resolve is joined onto the current directory.
    EXPECT_EQ(ok(main->invoke("plugin:path|resolve", {{"paths", {"x"}}})), (fs::current_path() / "x").string());
    // The directory name "temp" maps to the system temporary directory; an unknown name fails.
    EXPECT_EQ(ok(main->invoke("plugin:path|resolve_directory", {{"directory", "temp"}, {"path", "f"}})),
              (fs::temp_directory_path() / "f").lexically_normal().string());
    EXPECT_FALSE(main->invoke("plugin:path|resolve_directory", {{"directory", "nowhere"}})->ok);
    // Text that is not valid UTF-8 from a JSON string cannot arrive; non-ASCII passes through.
    EXPECT_EQ(ok(main->invoke("plugin:path|basename", {{"path", "d/文件.txt"}})), "文件.txt");
}

}  // namespace
