#pragma once
// The per-user roaming application data folder joined with the application identifier:
// %APPDATA%\<id> on Windows (FOLDERID_RoamingAppData), $XDG_DATA_HOME/<id> on Linux
// (~/.local/share/<id> when unset). Read from the environment at every call; nothing is created.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mvn::os {

std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier);

}  // namespace mvn::os
