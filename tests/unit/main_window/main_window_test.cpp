/*
 * Drives the main window's creation and later actions against an in-memory backend that records
 * each operation, can be told to fail one, and holds posted work until run_pending. Each test
 * builds a fresh Shell, whose App comes from the assembled context with one link scheme; main()
 * creates the window and fetches it by its "main" label. Showing and opening a route act only once
 * that window exists.
 */
#include "features/main_window/main_window.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "features/main_window/bootstrap.hpp"
#include "webshell/backend_memory.hpp"

namespace {

using namespace mvn::webshell;
using mvn::main_window::create_main_window;

struct Shell {
    std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
    std::optional<App> app;

    Shell() {
        auto context = assemble_context(context_data());
        EXPECT_TRUE(context);
        auto built = AppBuilder().build(*context, backend, {"murmelvane"});
        EXPECT_TRUE(built && built->app);
        app = *built->app;
    }
    std::shared_ptr<MemoryWindow> main(bool login_start = false) {
        EXPECT_TRUE(create_main_window(*app, login_start));
        return backend->window("main");
    }
};

TEST(MainWindow, IsCreatedAsTheTableSays) {
    for (const bool login_start : {false, true}) {
        Shell shell;
        const auto window = shell.main(login_start);
        ASSERT_TRUE(window);
        const WindowOptions& o = window->options();
        EXPECT_EQ(o.label, "main");
        EXPECT_EQ(o.title, "Murmelvane");
        // A development build loads the local loopback server instead of the hosted app.
        EXPECT_EQ(o.url, shell.app->context().dev_build ? "http://127.0.0.1:3007/" : "https://app.murmelvane.com/");
        EXPECT_EQ(std::pair(o.width, o.height), std::pair(1280, 800));
        EXPECT_EQ(std::pair(o.min_width, o.min_height), std::pair(960, 640));
        // A start at login creates the window hidden.
        EXPECT_EQ(o.visible, !login_start);
        ASSERT_TRUE(o.icon);
        EXPECT_EQ(std::pair(o.icon->width, o.icon->height), std::pair(32u, 32u));
        ASSERT_FALSE(o.init_scripts.empty());
        // The bootstrap script must come first so the page's API, injected after it, can already
        // read the platform name.
        EXPECT_EQ(o.init_scripts.front(), mvn::main_window::bootstrap_script()) << "the bootstrap comes first";
        EXPECT_GT(o.init_scripts.size(), 1u) << "the page API follows it";
    }
}

TEST(MainWindow, StaysOnTrustedHostsAndHandsOnlyWebMailAndPhoneOutside) {
    Shell shell;
    const auto window = shell.main();
    const auto& o = window->options();
    // Returning true lets the webview stay on the URL; false cancels the navigation.
    EXPECT_TRUE(o.on_navigation("https://app.murmelvane.com/o/chat/1"));
    EXPECT_TRUE(o.on_navigation("http://127.0.0.1:3007/"));
    EXPECT_FALSE(o.on_navigation("https://example.com/x"));
    EXPECT_FALSE(o.on_navigation("mailto:a@example.com"));
    EXPECT_FALSE(o.on_navigation("file:///etc/passwd"));
    EXPECT_FALSE(o.on_navigation("smb://server/share"));
    o.on_new_window("https://app.murmelvane.com/o/file/9");
    o.on_new_window("ms-settings:privacy");
    // Opened from the loop once the engine's event has returned, never inside the hook.
    EXPECT_TRUE(shell.backend->operations("open_url").empty());
    shell.backend->run_pending();
    // The web page and mail link from navigation, then the new window's URL in the order queued; a
    // trusted URL for a new window still opens outside, while file, smb and ms-settings are never
    // opened.
    EXPECT_EQ(shell.backend->operations("open_url"),
              (std::vector<std::string>{"open_url https://example.com/x", "open_url mailto:a@example.com",
                                        "open_url https://app.murmelvane.com/o/file/9"}));

    // A failing opener changes nothing: the navigation is cancelled all the same.
    shell.backend->fail("open_url", "no browser");
    // The navigation is still refused even though opening the URL outside will fail.
    EXPECT_FALSE(o.on_navigation("https://example.org/"));
    shell.backend->run_pending();
}

TEST(MainWindow, ShowBringsAHiddenMinimizedWindowForwardStepByStep) {
    Shell shell;
    const auto window = shell.main(true);
    window->minimize();
    // Showing a hidden, minimized window makes it visible, restores it and focuses it.
    mvn::main_window::show_main_window(*shell.app);
    EXPECT_TRUE(window->is_visible());
    EXPECT_FALSE(window->minimized());
    EXPECT_TRUE(window->focused());

    // Each step is tried whatever the one before did.
    ASSERT_TRUE(window->hide());
    window->minimize();
    shell.backend->fail("show", "cannot show");
    mvn::main_window::show_main_window(*shell.app);
    // With show failing, restoring and focusing are still done.
    EXPECT_FALSE(window->minimized());
    EXPECT_TRUE(window->focused());
}

TEST(MainWindow, ShowAndOpenRouteWithoutAWindowDoNothing) {
    Shell shell;
    mvn::main_window::show_main_window(*shell.app);
    mvn::main_window::open_route_in_main_window(*shell.app, "/o/chat/1");
    // Without a main window neither call reaches the backend at all.
    EXPECT_TRUE(shell.backend->operations().empty());
}

TEST(MainWindow, OpenRoutePointsTheWindowAtTheRouteOnTheOriginItShows) {
    Shell shell;
    const auto window = shell.main(true);
    ASSERT_TRUE(window->navigate("https://app.murmelvane.com/o/home?tab=2#top"));
    // From another thread (a clicked notification), the work goes to the main thread.
    std::thread([app = *shell.app] { mvn::main_window::open_route_in_main_window(app, "/o/chat/42"); }).join();
    shell.backend->run_pending();
    EXPECT_TRUE(window->is_visible());
    // The route replaces the path on the origin the window shows, and the old query and fragment
    // are dropped.
    EXPECT_EQ(window->url().value(), "https://app.murmelvane.com/o/chat/42");

    // A URL that cannot be read stops it before any navigation.
    shell.backend->fail("url", "gone");
    mvn::main_window::open_route_in_main_window(*shell.app, "/o/chat/43");
    // The count stays at 2, the test's own navigation plus the first route, since the failed URL
    // read stops the second route.
    EXPECT_EQ(shell.backend->operations("navigate").size(), 2u);
}

}  // namespace
