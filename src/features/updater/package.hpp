#pragma once
// A verified update package on its way to disk: its kind by magic bytes, and the installer
// file it yields in a new temporary directory.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "features/updater/installer_command.hpp"

namespace mvn::updater {

enum class PackageKind { zip, program, windows_installer };

std::expected<PackageKind, std::string> package_kind(std::span<const std::uint8_t> package);

// A new directory of its own, readable only by the user, under the system's temporary directory.
std::expected<std::filesystem::path, std::string> make_temp_dir();

struct PreparedInstaller {
    std::filesystem::path dir;   // the new temporary directory
    std::filesystem::path file;  // the installer within it
    InstallerKind kind;
};

// An archive is extracted and its first top-level .exe or .msi (in the order the file system
// lists the directory) is taken; an installer is written as it is. On failure the directory
// is removed again.
std::expected<PreparedInstaller, std::string> prepare_installer(std::span<const std::uint8_t> package);

}  // namespace mvn::updater
