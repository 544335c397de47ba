/*
 * Builds the Windows login-item manager: a RegistryLoginItem on the system registry whose Run
 * value is named after the product. The identifier parameter is not used here.
 */
#include "features/login_item/login_item.hpp"

#include "features/login_item/login_item_registry.hpp"
#include "os/executable_path.hpp"

namespace mvn::login_item {

std::expected<std::unique_ptr<LoginItemManager>, std::string> make_login_item_manager(
    std::string_view product_name, std::string_view, std::vector<std::string> args) {
    auto executable = os::executable_path();
    if (!executable) return std::unexpected(executable.error());
    // The path reaches the command line as UTF-8 bytes, copied out of the char8_t string into a
    // plain std::string.
    const auto utf8 = executable->u8string();
    return std::make_unique<RegistryLoginItem>(std::shared_ptr<os::Registry>(os::system_registry()),
                                               std::string(product_name),
                                               login_command_line(std::string(utf8.begin(), utf8.end()), args));
}

}  // namespace mvn::login_item
