#pragma once
// Full path of the running program. On Windows a leading "\\?\" is removed when the rest is an
// ordinary drive-letter path.
#include <expected>
#include <filesystem>
#include <string>

namespace mvn::os {

std::expected<std::filesystem::path, std::string> executable_path();

}  // namespace mvn::os
