/*
 * Checks that register_shell_settings puts the settings file in the app data folder that
 * XDG_DATA_HOME leads to, reads the flag from a file that is there and falls back to true when
 * there is none, and creates no folder while doing so. XDG_DATA_HOME points at a fresh folder with
 * a random name, and the variable is put back afterwards.
 */
#include "features/settings/register.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "features/settings/shell_settings.hpp"
#include "webshell/backend_memory.hpp"

namespace {

using namespace mvn::webshell;
namespace fs = std::filesystem;

TEST(RegisterShellSettings, LoadsTheFileInTheAppDataDirectoryWithoutCreatingIt) {
    const fs::path data = fs::temp_directory_path() / ("mvn-register-" + std::to_string(std::random_device{}()));
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    // Two rounds from an emptied folder: with no file the flag is true, and with a file holding
    // false it is false.
    for (const auto& [content, expected] : {std::pair<const char*, bool>{nullptr, true}, {R"({"closeToTray":false})", false}}) {
        fs::remove_all(data);
        const fs::path file = data / "com.murmelvane.desktop" / "shell-settings.json";
        if (content) {
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << content;
        }
        auto built = AppBuilder().build(*assemble_context(context_data()), std::make_shared<MemoryBackend>(), {"murmelvane"});
        ASSERT_TRUE(built && built->app);
        ASSERT_TRUE(mvn::settings::register_shell_settings(*built->app));
        const auto& settings = built->app->state<mvn::settings::ShellSettings>();
        EXPECT_EQ(settings.path(), file);
        EXPECT_EQ(settings.close_to_tray(), expected);
        // The data folder exists only when this loop wrote the file itself.
        EXPECT_EQ(fs::exists(data), content != nullptr) << "set-up creates no directory";
    }

    // Restores the variable as it was, unsetting it if it was unset before.
    if (saved) ::setenv("XDG_DATA_HOME", previous.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
}

}  // namespace
