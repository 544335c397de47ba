// The installer's start through the "open" action, from a thread of its own as the update task
// runs it: a program that starts is reported so, one that cannot be started gives the reason.
#include <gtest/gtest.h>

#include <thread>

#include "features/updater/installer_start.hpp"
#include "os/win_test_support.hpp"

namespace {

using namespace mvn::updater;

std::expected<void, std::string> open_on_new_thread(const InstallerCommand& command) {
    std::expected<void, std::string> outcome;
    std::thread([&] { outcome = system_installer_launcher().open(command); }).join();
    return outcome;
}

TEST(InstallerStart, TheOpenActionStartsTheProgramOrSaysWhyNot) {
    const auto dir = std::filesystem::temp_directory_path() / mvn::test::unique_name("mvn-open");
    std::filesystem::create_directories(dir);
    const auto marker = dir / "started";

    const auto opened = open_on_new_thread({mvn::test::peer_path(), "touch \"" + marker.string() + "\""});
    ASSERT_TRUE(opened) << opened.error();
    for (int i = 0; i < 3000 && !std::filesystem::exists(marker); ++i) Sleep(10);
    EXPECT_TRUE(std::filesystem::exists(marker)) << "the program ran with its parameters";

    const auto missing = open_on_new_thread({dir / "missing-setup.exe", "/P /R /UPDATE /ARGS"});
    ASSERT_FALSE(missing) << "a program that is not there cannot have started";
    EXPECT_TRUE(missing.error().ends_with("(os error 2)")) << missing.error();
    std::filesystem::remove_all(dir);
}

}  // namespace
