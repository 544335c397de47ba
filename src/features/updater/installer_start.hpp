#pragma once
// Starting the installer through the system's "open" action (a platform file).
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "features/updater/installer_command.hpp"

namespace mvn::updater {

struct InstallerLauncher {
    // Whether this system can start the installer at all; why not, otherwise.
    std::function<std::expected<void, std::string>()> supported;
    // Starts the program with its parameter string and a normally shown window.
    std::function<std::expected<void, std::string>(const InstallerCommand&)> open;
};

InstallerLauncher system_installer_launcher();

// The directory named by SYSTEMROOT, when the variable is set.
std::optional<std::filesystem::path> system_root();

}  // namespace mvn::updater
