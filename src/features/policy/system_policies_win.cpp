/*
 * Reads the system's policies from the machine's and the user's registries, where the machine's
 * values win.
 */
#include "features/policy/policies.hpp"
#include "util/diagnostic.hpp"

namespace mvn::policy {

Policies read_system_policies() {
    const auto machine = os::system_machine_registry();
    const auto user = os::system_registry();
    return read_registry_policies(*machine, *user, util::write_diagnostic);
}

}  // namespace mvn::policy
