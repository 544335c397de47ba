// A running shell (in-memory backend, real guard) and later starts: what each brings about.
#include <glib.h>
#include <gtest/gtest.h>

#include <future>

#include "features/deep_link/deep_link.hpp"
#include "features/deep_link/deep_link_registrar.hpp"
#include "features/deep_link/single_instance.hpp"
#include "features/main_window/main_window.hpp"
#include "support/scratch.hpp"
#include "webshell/backend_memory.hpp"
#include "webshell/gtk/backend_gtk.hpp"

namespace mvn::test {

namespace {

using webshell::App;
using webshell::MemoryBackend;

// The context supplies the web origin that expected URLs are built from; a failed assembly is
// recorded as a test failure.
webshell::Context test_context() {
    auto context = webshell::assemble_context(webshell::context_data());
    EXPECT_TRUE(context.has_value());
    return *context;
}

// Only the single-instance and registrar facilities are installed. Watching descriptors on the
// GLib default context means their callbacks run only while that context is iterated.
webshell::Result<webshell::BuildOutcome> build(std::shared_ptr<MemoryBackend> backend, std::vector<std::string> args) {
    backend->descriptor_watcher = webshell::gtk::watch_descriptor;  // the GLib default context, as in the shell
    webshell::AppBuilder builder;
    builder.facility(mvn::deep_link::single_instance_facility()).facility(mvn::deep_link::deep_link_registrar_facility());
    return builder.build(test_context(), std::move(backend), std::move(args));
}

// Starts the program again while the running one serves its loop (the GLib default context).
webshell::Result<webshell::BuildOutcome> start_again(std::vector<std::string> args) {
    // The later start runs on another thread while this thread iterates the default context
    // without blocking, so the running shell can answer and the later start can finish.
    auto later = std::async(std::launch::async, [args] { return build(std::make_shared<MemoryBackend>(), args); });
    while (later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return later.get();
}

// XDG_RUNTIME_DIR points at a fresh directory per test, which each test creates before its first
// build.
class SecondStart : public testing::Test {
protected:
    TempDir dir;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "runtime").string()};
};

}  // namespace

// The first start records its own link without navigating. Each later start must end with code 0
// and leave the main window shown and focused. It adds one navigation only when its link has a
// route.
TEST_F(SecondStart, HandsOverAndTheRunningShellFollowsTheLink) {
    std::filesystem::create_directories(dir / "runtime");
    auto backend = std::make_shared<MemoryBackend>();
    auto first = build(backend, {"/opt/m/murmelvane", "murmelvane://o/not-followed"});
    ASSERT_TRUE(first && first->app) << (first ? "" : first.error());
    App app = *first->app;
    // The first start's own link became the current link and reached nobody.
    EXPECT_EQ(app.state<mvn::deep_link::DeepLinkRegistrar>().current_link(), "murmelvane://o/not-followed");
    ASSERT_TRUE(mvn::deep_link::subscribe_deep_links(app));
    auto window = main_window::create_main_window(app, true);
    ASSERT_TRUE(window);
    auto main = backend->window("main");
    const std::string start = *main->url();

    // The bar link gets no route because the hand-over text splits it into two arguments, so the
    // running shell sees no single link.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> route;
    } cases[] = {
        {"no argument", {"/opt/m/murmelvane"}, std::nullopt},
        {"login start", {"/opt/m/murmelvane", "--autostart"}, std::nullopt},
        {"link", {"/opt/m/murmelvane", "murmelvane://o/chat/42?x=1"}, "/o/chat/42"},
        {"link without a route", {"/opt/m/murmelvane", "murmelvane://o/?a=1"}, std::nullopt},
        {"link with a bar", {"/opt/m/murmelvane", "murmelvane://o/a|b"}, std::nullopt},
        {"encoded link", {"/opt/m/murmelvane", "murmelvane://o/chat/%E4%BD%A0"}, "/o/chat/%E4%BD%A0"},
        {"link leaving /o/", {"/opt/m/murmelvane", "murmelvane://o:x/../../account/logout"}, std::nullopt},
        {"hostless link", {"/opt/m/murmelvane", "murmelvane:/.//o/chat/42"}, std::nullopt},
        {"text with a space", {"/opt/m/murmelvane", "a: "}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hiding the window and returning to start lets each case prove the start showed and
        // focused it again.
        ASSERT_TRUE(main->hide());
        (void)main->navigate(start);
        // The reset navigation is already counted, so a routed link must add exactly one more.
        const auto before = backend->operations("navigate").size();
        auto later = start_again(c.args);
        ASSERT_TRUE(later) << later.error();
        EXPECT_FALSE(later->app);  // it ended
        EXPECT_EQ(later->exit_code, 0);
        EXPECT_TRUE(main->is_visible());
        EXPECT_TRUE(main->focused());
        const auto navigations = backend->operations("navigate");
        if (c.route) {
            ASSERT_EQ(navigations.size(), before + 1);
            EXPECT_EQ(*main->url(), std::string(test_context().web_origin) + *c.route);
        } else {
            EXPECT_EQ(navigations.size(), before);
        }
    }
    // The hostless link is recognised though it has no route, and the unrecognised start after it
    // does not replace it.
    EXPECT_EQ(app.state<mvn::deep_link::DeepLinkRegistrar>().current_link(), "murmelvane:/.//o/chat/42");  // the last recognised
}

// The event with several URLs ends on /o/b, skipping the https entry. A bare string or an array
// holding a number is rejected whole and causes no navigation.
TEST_F(SecondStart, ALinkEventFromAnywhereOpensItsRoute) {
    std::filesystem::create_directories(dir / "runtime");
    auto backend = std::make_shared<MemoryBackend>();
    auto first = build(backend, {"/opt/m/murmelvane"});
    ASSERT_TRUE(first && first->app);
    App app = *first->app;
    ASSERT_TRUE(mvn::deep_link::subscribe_deep_links(app));
    ASSERT_TRUE(main_window::create_main_window(app, false));
    auto main = backend->window("main");
    const std::string origin(test_context().web_origin);

    app.emit(mvn::deep_link::link_event, webshell::Json::array({"murmelvane://o/a", "https://x/y", "murmelvane://o/b"}));
    EXPECT_EQ(*main->url(), origin + "/o/b");
    const auto before = backend->operations("navigate").size();
    for (const auto& payload : {webshell::Json("murmelvane://o/c"), webshell::Json::array({"murmelvane://o/c", 5})})
        app.emit(mvn::deep_link::link_event, payload);
    EXPECT_EQ(backend->operations("navigate").size(), before);
}

}  // namespace mvn::test
