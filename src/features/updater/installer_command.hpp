#pragma once
// The command line that hands over to the installer.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "features/updater/settings.hpp"

namespace mvn::updater {

enum class InstallerKind {
    program,            // an installer program (.exe, NSIS)
    windows_installer,  // a Windows Installer package (.msi), run by msiexec
};

struct InstallerCommand {
    std::filesystem::path program;
    std::string parameters;  // one string, parameters joined by single spaces
};

// Encloses an argument in double quotes in the Windows command-line convention: backslashes
// are doubled before an embedded (escaped) quote and before the closing quote.
std::string quote_windows_argument(std::string_view arg);

// One of the shell's own arguments as handed to the installer: quoted when it is empty or
// holds a space, a tab, a "/" or a double quote, so that it cannot add a switch of its own;
// inside the quotes a double quote is written %22 and a leading "/" %2F.
std::string shell_argument(std::string_view arg);

// NSIS: mode flags, "/UPDATE", "/ARGS", the shell's arguments, `installer_args`, then
// "/D=<program_dir>" (left out when it is empty).
// msiexec: "/i" package mode "/promptrestart" installer_args AUTOLAUNCHAPP=True
// LAUNCHAPPARGS="shell args"; msiexec is looked up under `system_root` when it is known.
InstallerCommand installer_command(InstallerKind kind, const std::filesystem::path& installer, InstallMode mode,
                                   std::span<const std::string> shell_args,
                                   std::span<const std::string> installer_args,
                                   const std::optional<std::filesystem::path>& system_root,
                                   const std::filesystem::path& program_dir);

}  // namespace mvn::updater
