/*
 * Holds the policies once per process, registers them as the app's managed state, and makes the
 * login item follow a forced launch-at-login policy.
 */
#include "features/policy/at_start.hpp"

#include "features/login_item/login_item_facility.hpp"
#include "util/diagnostic.hpp"

namespace mvn::policy {

// The static initialisation runs read_system_policies at most once, even with concurrent first
// calls.
const Policies& system_policies() {
    static const Policies read = read_system_policies();
    return read;
}

const Policies& policies_of(const webshell::App& app) {
    static const Policies none;
    const auto* registered = app.try_state<Policies>();
    return registered ? *registered : none;
}

void apply_launch_at_login(const Policies& policies, login_item::LoginItemManager& login_item) {
    const auto forced = policies.flag(PolicyId::launch_at_login);
    if (!forced) return;
    // When the login item's state cannot be read, value_or assumes the opposite of the policy, so
    // the change is still attempted.
    if (login_item.login_item_enabled().value_or(!*forced) == *forced) return;
    const auto changed = *forced ? login_item.enable_login_item() : login_item.disable_login_item();
    if (!changed) util::write_diagnostic("开机自启设置失败：" + changed.error());
}

webshell::Result<> apply_policies_at_start(const webshell::App& app) {
    const auto& policies = app.manage<Policies>(system_policies());
    if (auto* login = app.try_state<login_item::LoginItem>(); login && login->manager)
        apply_launch_at_login(policies, *login->manager);
    return {};
}

}  // namespace mvn::policy
