/*
 * Gives non-Windows builds the launcher and SYSTEMROOT lookup the updater expects: both launcher
 * functions fail with the same message, so no installer is ever started on this system.
 */
#include <cstdlib>

#include "features/updater/installer_start.hpp"

namespace mvn::updater {

// The update packages hold Windows installers, which this system cannot run.
InstallerLauncher system_installer_launcher() {
    return {
        [] { return std::expected<void, std::string>(std::unexpect, "Windows installers cannot be started on this system"); },
        [](const InstallerCommand&) {
            return std::expected<void, std::string>(std::unexpect, "Windows installers cannot be started on this system");
        },
    };
}

// Reads SYSTEMROOT as narrow text; an unset variable yields nullopt rather than an empty path.
std::optional<std::filesystem::path> system_root() {
    const char* root = std::getenv("SYSTEMROOT");
    if (!root) return std::nullopt;
    return std::filesystem::path(root);
}

}  // namespace mvn::updater
