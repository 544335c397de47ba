#include "features/settings/close_handling.hpp"

#include <gtest/gtest.h>

#include "features/main_window/main_window.hpp"
#include "features/settings/shell_settings.hpp"
#include "webshell/backend_memory.hpp"

namespace {

using namespace mvn::webshell;

TEST(CloseHandling, FollowsTheFlagAtEveryRequest) {
    auto backend = std::make_shared<MemoryBackend>();
    auto built = AppBuilder().build(*assemble_context(context_data()), backend, {"murmelvane"});
    ASSERT_TRUE(built && built->app);
    App app = *built->app;
    auto& settings = app.manage<mvn::settings::ShellSettings>("/nowhere/shell-settings.json", true);
    ASSERT_TRUE(mvn::main_window::create_main_window(app, false, mvn::settings::main_window_close_handler(app)));
    const auto window = backend->window("main");

    EXPECT_FALSE(window->request_close()) << "vetoed";
    EXPECT_FALSE(window->is_visible());
    EXPECT_FALSE(window->destroyed());

    // A failing hide leaves the window as it was, and the close is still vetoed.
    ASSERT_TRUE(window->show());
    backend->fail("hide", "cannot hide");
    EXPECT_FALSE(window->request_close());
    EXPECT_FALSE(window->destroyed());

    settings.set_close_to_tray(false);  // the tray's toggle counts from the next close on
    EXPECT_TRUE(window->request_close());
    EXPECT_TRUE(window->destroyed());
}

}  // namespace
