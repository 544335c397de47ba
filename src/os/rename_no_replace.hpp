#pragma once
// Renaming a file without ever replacing one that is already there under the new name.
#include <expected>
#include <filesystem>
#include <string>

namespace mvn::os {

// Renames from to to, in one step, unless to exists: true when renamed, false when the name is
// taken (nothing changed), or the system's error. Both names are in the same folder.
std::expected<bool, std::string> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace mvn::os
