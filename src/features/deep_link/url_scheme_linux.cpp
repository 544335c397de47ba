/*
 * Linux side of register_url_schemes: looks up the XDG data and config homes and the executable,
 * then passes them to register_url_schemes_xdg. With no schemes it returns at once and looks
 * nothing up. The first lookup that fails ends it with its error.
 */
#include "features/deep_link/url_scheme.hpp"

#include "os/executable_path.hpp"
#include "os/xdg.hpp"

namespace mvn::deep_link {

std::expected<void, std::string> register_url_schemes(const std::vector<std::string>& schemes,
                                                      std::string_view identifier, std::string_view product_name) {
    if (schemes.empty()) return {};
    auto data = os::xdg_data_home();
    if (!data) return std::unexpected(data.error());
    auto config = os::xdg_config_home();
    if (!config) return std::unexpected(config.error());
    auto executable = os::executable_path();
    if (!executable) return std::unexpected(executable.error());
    return register_url_schemes_xdg({*data / "applications", *config / "mimeapps.list"}, identifier, product_name,
                                    executable->string(), schemes);
}

}  // namespace mvn::deep_link
