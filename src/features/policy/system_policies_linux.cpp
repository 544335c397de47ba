/*
 * Reads the system's policies from the fixed JSON file and writes out each diagnostic.
 */
#include "features/policy/policies.hpp"
#include "util/diagnostic.hpp"

namespace mvn::policy {

Policies read_system_policies() {
    return read_policy_file("/etc/murmelvane/policies.json", util::write_diagnostic);
}

}  // namespace mvn::policy
