/*
 * Joins the XDG data home with the identifier, and fails when that home is unknown.
 */
#include "os/app_data_dir.hpp"

#include "os/xdg.hpp"

namespace mvn::os {

std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier) {
    if (auto data_home = xdg_data_home()) return *data_home / identifier;
    return std::unexpected("unknown path");
}

}  // namespace mvn::os
