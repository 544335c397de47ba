#pragma once
// Makes the running program the current user's handler of the configured link schemes, at every
// start so that the registration follows the program when it moves.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "os/registry.hpp"

namespace mvn::deep_link {

// Windows: under Software\Classes\<scheme>, the default value "URL:<identifier> protocol", an
// empty "URL Protocol", DefaultIcon "<exe>,0" and shell\open\command "\"<exe>\" \"%1\"". Other
// values are left alone. Stops at the first failure and returns its system error text.
std::expected<void, std::string> register_url_scheme(os::Registry& registry, std::string_view scheme,
                                                     std::string_view identifier, const std::string& executable);

// XDG desktops: <applications dir>/<identifier>.desktop handles x-scheme-handler/<scheme> for
// every scheme with Exec="<exe>" %u, and mimeapps.list makes it the default for each; the rest
// of mimeapps.list is kept.
struct XdgSchemeFiles {
    std::filesystem::path applications_dir;  // $XDG_DATA_HOME/applications
    std::filesystem::path mimeapps_list;     // $XDG_CONFIG_HOME/mimeapps.list
};
std::expected<void, std::string> register_url_schemes_xdg(const XdgSchemeFiles& files, std::string_view identifier,
                                                          std::string_view product_name, const std::string& executable,
                                                          const std::vector<std::string>& schemes);

// The platform's registration of every scheme, in order (url_scheme_linux.cpp, url_scheme_win.cpp).
std::expected<void, std::string> register_url_schemes(const std::vector<std::string>& schemes,
                                                      std::string_view identifier, std::string_view product_name);

}  // namespace mvn::deep_link
