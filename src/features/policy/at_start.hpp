#pragma once
// The policies in the running shell: read once, registered as managed state, and what must
// happen at start because of them.
#include "features/login_item/login_item.hpp"
#include "features/policy/policies.hpp"
#include "webshell/app.hpp"

namespace mvn::policy {

// The system's policies, read on the first call only (read_system_policies).
const Policies& system_policies();

// The application's policies; none when no set-up registered them.
const Policies& policies_of(const webshell::App& app);

// Set-up: registers the system's policies and makes the login item match a forced launch at
// login (written or removed; a failure is one line and the start goes on). Needs the
// login-item facility.
webshell::Result<> apply_policies_at_start(const webshell::App& app);

// Makes the login item match a forced launch at login; nothing when the policy is not set.
void apply_launch_at_login(const Policies& policies, login_item::LoginItemManager& login_item);

}  // namespace mvn::policy
