/*
 * Builds the login-item facility: at startup it makes the platform's manager from the app's
 * product name, identifier and the given args, and stores it as LoginItem state. If the manager
 * cannot be made, the facility fails with that error.
 */
#include "features/login_item/login_item_facility.hpp"

namespace mvn::login_item {

webshell::Facility login_item_facility(std::vector<std::string> args) {
    // args are moved into the closure once and passed by value to each manager made from it.
    return {"login-item", [args = std::move(args)](webshell::App& app) -> webshell::Result<webshell::FacilityOutcome> {
                auto manager = make_login_item_manager(app.context().product_name, app.context().identifier, args);
                if (!manager) return std::unexpected(manager.error());
                app.manage<LoginItem>(std::shared_ptr<LoginItemManager>(std::move(*manager)));
                return webshell::FacilityOutcome::ready;
            }};
}

}  // namespace mvn::login_item
