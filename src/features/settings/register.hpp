#pragma once
// Set-up of the settings: ShellSettings registered with the preference the file holds.
#include "webshell/app.hpp"

namespace mvn::settings {

// Set-up: resolves the application data directory, loads closeToTray from the settings file
// in it (or takes the organisation's policy for it) and registers ShellSettings. Fails only when the directory cannot be resolved; the
// directory is not created here.
webshell::Result<> register_shell_settings(const webshell::App& app);

}  // namespace mvn::settings
