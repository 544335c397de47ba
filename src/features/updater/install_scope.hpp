#pragma once
// Whether the running program is installed for all users of the machine: then the
// administrator owns its version (and a user could not write its folder anyway), so it never
// updates itself. A per-machine installation lies under Program Files; the per-user one
// (%LOCALAPPDATA%\Programs) and a Linux build do not.
#include <filesystem>
#include <span>
#include <vector>

namespace mvn::updater {

// True when `program` lies inside one of `roots`, compared by whole path components and, as
// Windows names files, without regard to ASCII case ("C:\Program Files (x86)" is not inside
// "C:\Program Files").
bool inside_any_folder(const std::filesystem::path& program, std::span<const std::filesystem::path> roots);

// The Program Files folders of this machine (Windows: FOLDERID_ProgramFiles and
// FOLDERID_ProgramFilesX64, those that resolve); none on Linux.
std::vector<std::filesystem::path> program_files_folders();

}  // namespace mvn::updater
