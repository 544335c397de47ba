#include <gtest/gtest.h>

#include "features/updater/installer_command.hpp"

namespace {

using namespace mvn::updater;

TEST(InstallerCommand, InstallerProgramParameters) {
    struct Case {
        InstallMode mode;
        std::vector<std::string> args;
        std::vector<std::string> installer_args;
        std::string expected;
    };
    const Case cases[] = {
        {InstallMode::passive, {}, {}, "/P /R /UPDATE /ARGS"},
        {InstallMode::passive, {"--autostart"}, {}, "/P /R /UPDATE /ARGS --autostart"},
        {InstallMode::quiet, {}, {}, "/S /R /UPDATE /ARGS"},
        {InstallMode::basic_ui, {}, {}, "/UPDATE /ARGS"},
        // A deep link is quoted because it holds "/".
        {InstallMode::passive, {"murmelvane://o/chat/42"}, {}, R"(/P /R /UPDATE /ARGS "murmelvane://o/chat/42")"},
        {InstallMode::passive, {"a b", "", "tab\there"}, {}, "/P /R /UPDATE /ARGS \"a b\" \"\" \"tab\there\""},
        // A quote cannot close the argument and smuggle in a flag of its own.
        {InstallMode::passive, {"x\"", "\" /S"}, {}, R"(/P /R /UPDATE /ARGS "x\"" "\" /S")"},
        {InstallMode::passive, {"murmelvane://o/x\" /D=C:\\evil"}, {},
         R"(/P /R /UPDATE /ARGS "murmelvane://o/x\" /D=C:\evil")"},
        // Backslashes double only before a quote.
        {InstallMode::passive, {"C:\\dir with space\\", "C:\\plain\\"}, {}, R"(/P /R /UPDATE /ARGS "C:\dir with space\\" C:\plain\)"},
        {InstallMode::passive, {"--autostart"}, {"/NCRC", "--x"}, "/P /R /UPDATE /ARGS --autostart /NCRC --x"},
    };
    for (const auto& c : cases) {
        const auto cmd = installer_command(InstallerKind::program, "/tmp/u/murmelvane-setup.exe", c.mode, c.args,
                                           c.installer_args, std::nullopt);
        EXPECT_EQ(cmd.program, std::filesystem::path("/tmp/u/murmelvane-setup.exe"));
        EXPECT_EQ(cmd.parameters, c.expected);
    }
}

TEST(InstallerCommand, WindowsInstallerPackageParameters) {
    struct Case {
        InstallMode mode;
        std::vector<std::string> args;
        std::vector<std::string> installer_args;
        std::string expected;
    };
    const std::string head = R"(/i "/tmp/u/murmelvane-setup.msi" )";
    const Case cases[] = {
        {InstallMode::passive, {}, {}, head + R"(/passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {InstallMode::quiet, {"--autostart"}, {}, head + R"(/quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--autostart")"},
        {InstallMode::basic_ui, {}, {"REBOOT=ReallySuppress"},
         head + R"(/qb+ /promptrestart REBOOT=ReallySuppress AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        // Inside the property value every quote is doubled.
        {InstallMode::passive, {"murmelvane://o/chat/42"}, {},
         head + R"(/passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="""murmelvane://o/chat/42""")"},
        {InstallMode::passive, {"--autostart", "a\"b"}, {},
         head + R"(/passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--autostart ""a\""b""")"},
    };
    for (const auto& c : cases) {
        const auto cmd = installer_command(InstallerKind::windows_installer, "/tmp/u/murmelvane-setup.msi", c.mode,
                                           c.args, c.installer_args, std::nullopt);
        EXPECT_EQ(cmd.program, std::filesystem::path("msiexec.exe"));
        EXPECT_EQ(cmd.parameters, c.expected);
    }
    const auto cmd = installer_command(InstallerKind::windows_installer, "/tmp/u/x.msi", InstallMode::passive, {}, {},
                                       std::filesystem::path("C:/Windows"));
    EXPECT_EQ(cmd.program, std::filesystem::path("C:/Windows") / "System32" / "msiexec.exe");
}

}  // namespace
