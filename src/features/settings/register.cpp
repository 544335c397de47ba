#include "features/settings/register.hpp"

#include "features/policy/at_start.hpp"
#include "features/settings/shell_settings.hpp"
#include "os/app_data_dir.hpp"

namespace mvn::settings {

webshell::Result<> register_shell_settings(const webshell::App& app) {
    auto dir = os::app_data_dir(app.context().identifier);
    if (!dir) return std::unexpected(dir.error());
    auto path = *dir / shell_settings_file_name;
    // A policy's value holds for this run; the user's file stays as the user left it.
    const bool close_to_tray =
        policy::policies_of(app).flag(policy::PolicyId::close_to_tray).value_or(load_shell_settings(path));
    app.manage<ShellSettings>(std::move(path), close_to_tray);
    return {};
}

}  // namespace mvn::settings
