/*
 * Builds the Linux login-item manager: an XdgLoginItem whose entry file lives in the "autostart"
 * folder under the XDG config home and runs this executable with the given arguments.
 */
#include "features/login_item/login_item.hpp"

#include "features/login_item/login_item_xdg.hpp"
#include "os/executable_path.hpp"
#include "os/xdg.hpp"

namespace mvn::login_item {

std::expected<std::unique_ptr<LoginItemManager>, std::string> make_login_item_manager(
    std::string_view product_name, std::string_view identifier, std::vector<std::string> args) {
    // If either lookup fails, the build ends with that lookup's error text and nothing is written.
    auto config = os::xdg_config_home();
    if (!config) return std::unexpected(config.error());
    auto executable = os::executable_path();
    if (!executable) return std::unexpected(executable.error());
    return std::make_unique<XdgLoginItem>(*config / "autostart", std::string(identifier), std::string(product_name),
                                          executable->string(), std::move(args));
}

}  // namespace mvn::login_item
