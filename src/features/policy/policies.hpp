#pragma once
// The policies in force for this run, read once at start. A value that is absent, or ignored
// for its type or content, leaves the user's own setting in charge.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "features/policy/policy_table.hpp"
#include "os/registry.hpp"

namespace mvn::policy {

class Policies {
public:
    using Value = std::variant<bool, std::string>;

    void set(PolicyId id, Value value) { values_[id] = std::move(value); }
    bool holds(PolicyId id) const { return values_.contains(id); }
    // A flag policy's value, when one is set.
    std::optional<bool> flag(PolicyId id) const;
    // True only when the flag is set and on.
    bool on(PolicyId id) const { return flag(id).value_or(false); }
    std::optional<std::string> text(PolicyId id) const;

private:
    std::map<PolicyId, Value> values_;
};

// Receives one diagnostic text (without the prefix) per ignored value.
using PolicyDiagnostic = std::function<void(std::string_view)>;

// From SOFTWARE\Policies\Murmelvane under the machine's and then the user's registry: a value
// the machine sets wins over the user's; an ignored machine value lets the user's apply.
Policies read_registry_policies(os::Registry& machine, os::Registry& user, const PolicyDiagnostic& diagnostic);

// From a JSON object file; a missing file sets nothing, silently.
Policies read_policy_file(const std::filesystem::path& file, const PolicyDiagnostic& diagnostic);

// The system's policies: the registry on Windows, /etc/murmelvane/policies.json on Linux.
// Diagnostics go to standard error.
Policies read_system_policies();

// A mirror's manifest address is https, or http to this machine (127.0.0.1, ::1, localhost).
bool acceptable_update_url(std::string_view url);

}  // namespace mvn::policy
