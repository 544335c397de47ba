#include <gtest/gtest.h>

#include "features/updater/installer_command.hpp"

namespace {

using namespace mvn::updater;

// The installer reads its own switches from the whole line: a token that starts with "/" (also
// right after an opening quote), and " /D=" anywhere outside quotes, which takes the rest of the
// line as the install folder. Its quoted tokens end at the next quote, whatever stands before
// it. So no argument may carry a quote inside, nor start with "/"; the program that the
// installer starts again reads every argument back as the C runtime does.
TEST(InstallerCommand, InstallerProgramParameters) {
    struct Case {
        InstallMode mode;
        std::vector<std::string> args;
        std::vector<std::string> installer_args;
        std::string expected;
    };
    const std::string dir = " /D=" + std::filesystem::path("/opt/murmelvane").make_preferred().string();
    const Case cases[] = {
        {InstallMode::passive, {}, {}, "/P /R /UPDATE /ARGS" + dir},
        {InstallMode::passive, {"--autostart"}, {}, "/P /R /UPDATE /ARGS --autostart" + dir},
        {InstallMode::quiet, {}, {}, "/S /R /UPDATE /ARGS" + dir},
        {InstallMode::basic_ui, {}, {}, "/UPDATE /ARGS" + dir},
        // A deep link is quoted because it holds "/".
        {InstallMode::passive, {"murmelvane://o/chat/42"}, {}, R"(/P /R /UPDATE /ARGS "murmelvane://o/chat/42")" + dir},
        {InstallMode::passive, {"a b", "", "tab\there"}, {}, "/P /R /UPDATE /ARGS \"a b\" \"\" \"tab\there\"" + dir},
        // A quote can neither close the argument early nor bring in a switch.
        {InstallMode::passive, {"x\"", "\" /S"}, {}, R"(/P /R /UPDATE /ARGS "x%22" "%22 /S")" + dir},
        {InstallMode::passive, {"murmelvane://o/x\" /D=C:\\evil"}, {},
         R"(/P /R /UPDATE /ARGS "murmelvane://o/x%22 /D=C:\evil")" + dir},
        {InstallMode::passive, {"murmelvane://o/x\\\" /NCRC \"y"}, {},
         R"(/P /R /UPDATE /ARGS "murmelvane://o/x\%22 /NCRC %22y")" + dir},
        // Quoted, a leading "/" would still be read as a switch.
        {InstallMode::passive, {"/S x", "/D=C:\\evil"}, {}, R"(/P /R /UPDATE /ARGS "%2FS x" "%2FD=C:\evil")" + dir},
        // Backslashes double only before the closing quote.
        {InstallMode::passive, {"C:\\dir with space\\", "C:\\plain\\"}, {},
         R"(/P /R /UPDATE /ARGS "C:\dir with space\\" C:\plain\)" + dir},
        {InstallMode::passive, {"--autostart"}, {"/NCRC", "--x"}, "/P /R /UPDATE /ARGS --autostart /NCRC --x" + dir},
    };
    for (const auto& c : cases) {
        const auto cmd = installer_command(InstallerKind::program, "/tmp/u/murmelvane-setup.exe", c.mode, c.args,
                                           c.installer_args, std::nullopt, "/opt/murmelvane");
        EXPECT_EQ(cmd.program, std::filesystem::path("/tmp/u/murmelvane-setup.exe"));
        EXPECT_EQ(cmd.parameters, c.expected);
    }
    // Without a known folder the installer keeps to the one it finds itself.
    EXPECT_EQ(installer_command(InstallerKind::program, "/tmp/u/s.exe", InstallMode::passive, {}, {}, std::nullopt, {})
                  .parameters,
              "/P /R /UPDATE /ARGS");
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
         head + R"(/passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--autostart ""a%22b""")"},
    };
    for (const auto& c : cases) {
        const auto cmd = installer_command(InstallerKind::windows_installer, "/tmp/u/murmelvane-setup.msi", c.mode,
                                           c.args, c.installer_args, std::nullopt, "/opt/murmelvane");
        EXPECT_EQ(cmd.program, std::filesystem::path("msiexec.exe"));
        EXPECT_EQ(cmd.parameters, c.expected);
    }
    const auto cmd = installer_command(InstallerKind::windows_installer, "/tmp/u/x.msi", InstallMode::passive, {}, {},
                                       std::filesystem::path("C:/Windows"), "/opt/murmelvane");
    EXPECT_EQ(cmd.program, std::filesystem::path("C:/Windows") / "System32" / "msiexec.exe");
}

}  // namespace
