#pragma once
// The user's download folder: the XDG download directory on Linux (user-dirs.dirs, else
// ~/Downloads), FOLDERID_Downloads on Windows. Not created here.
#include <expected>
#include <filesystem>
#include <string>

namespace mvn::os {

std::expected<std::filesystem::path, std::string> download_dir();

}  // namespace mvn::os
