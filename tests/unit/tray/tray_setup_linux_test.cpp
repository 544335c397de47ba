// The tray as set-up builds it on the application: the settings file, the XDG login item, quit.
#include <gtest/gtest.h>

#include "features/login_item/login_item_facility.hpp"
#include "features/settings/shell_settings.hpp"
#include "features/tray/tray.hpp"
#include "support/scratch.hpp"
#include "webshell/backend_memory.hpp"

namespace mvn::test {

namespace {

// Uses EXPECT rather than ASSERT because ASSERT can only be used in a function that returns void.
webshell::Context test_context() {
    auto context = webshell::assemble_context(webshell::context_data());
    EXPECT_TRUE(context.has_value());
    return *context;
}

}  // namespace

// The setups are chained so that ShellSettings is managed before build_tray runs; the last setup
// then drives the finished tray as a user would.
TEST(TraySetup, BuildsTheTrayOnTheApplication) {
    TempDir dir;
    // Sends the XDG autostart entry into the temporary folder; the variable is restored when the
    // test ends.
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    const auto settings_path = dir / "data" / "shell-settings.json";
    auto backend = std::make_shared<webshell::MemoryBackend>();
    webshell::AppBuilder builder;
    builder.facility(mvn::login_item::login_item_facility())
        .setup([&](webshell::App& app) {
            app.manage<settings::ShellSettings>(settings_path, true);
            return webshell::Result<>{};
        })
        .setup(mvn::tray::build_tray)
        .setup([&](webshell::App& app) {
            auto* tray = backend->tray("main-tray");
            EXPECT_TRUE(tray);
            if (!tray) return webshell::Result<>{};
            EXPECT_EQ(tray->options().tooltip, "Murmelvane");
            EXPECT_TRUE(tray->options().icon.has_value());
            // close-to-tray starts checked because the flag was set to true; autostart starts
            // unchecked because the fresh config folder holds no entry.
            EXPECT_EQ(tray->is_checked("close-to-tray"), true);
            EXPECT_EQ(tray->is_checked("autostart"), false);

            // Clearing close-to-tray saves the file at once.
            tray->choose("close-to-tray");
            EXPECT_FALSE(app.state<settings::ShellSettings>().close_to_tray());
            // The save is compact JSON with no newline, the same form the settings tests expect.
            EXPECT_EQ(read_file(settings_path), R"({"closeToTray":false})");

            // Checking autostart writes the XDG entry.
            tray->choose("autostart");
            // The entry's file name is the app id with .desktop added.
            EXPECT_TRUE(std::filesystem::exists(dir / "config/autostart/com.murmelvane.desktop.desktop"));
            EXPECT_EQ(tray->is_checked("autostart"), true);

            // Choosing quit ends the run, so run() below returns 0 instead of waiting.
            tray->choose("quit");
            return webshell::Result<>{};
        });
    auto built = builder.build(test_context(), backend, {"/opt/m/murmelvane"});
    ASSERT_TRUE(built && built->app);
    // run() returns only after the setups have finished and quit has been chosen.
    auto code = built->app->run();
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 0);
}

}  // namespace mvn::test
