#pragma once
// The search path as Windows composes it for a new sign-in, read again from the registry: a
// program installed while the shell runs (Node.js, say) announces it by broadcasting
// WM_SETTINGCHANGE("Environment"), and the shell's own PATH, which its children inherit, follows.
#include <expected>
#include <string>

namespace mvn::os {

// The machine's Path (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment), then
// the user's (HKCU\Environment), each with its %variables% expanded, joined by ";". A missing
// value counts as empty. Errors: system error text.
std::expected<std::wstring, std::string> registry_path();

// Sets this process's PATH to registry_path(); left as it is on error or when that is empty.
std::expected<void, std::string> reload_path_from_registry();

}  // namespace mvn::os
