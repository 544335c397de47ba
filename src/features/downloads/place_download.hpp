#pragma once
// Moving a complete download from its partial file to its name in the download folder.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace mvn::downloads {

// Renames the partial file (in dir) to name, or to the next free name ("name (1).ext", ...) when
// that one is taken, by a file that was there when the download started or that appeared after
// the name was chosen: an existing file is never replaced. taken() tells whether a name of the
// folder is in use. The name the download landed under, or why it could not be placed.
std::expected<std::string, std::string> place_download(const std::filesystem::path& partial,
                                                       const std::filesystem::path& dir, const std::string& name,
                                                       const std::function<bool(const std::string&)>& taken);

}  // namespace mvn::downloads
