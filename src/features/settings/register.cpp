#include "features/settings/register.hpp"

#include "features/settings/shell_settings.hpp"
#include "os/app_data_dir.hpp"

namespace mvn::settings {

webshell::Result<> register_shell_settings(const webshell::App& app) {
    auto dir = os::app_data_dir(app.context().identifier);
    if (!dir) return std::unexpected(dir.error());
    auto path = *dir / shell_settings_file_name;
    const bool close_to_tray = load_shell_settings(path);
    app.manage<ShellSettings>(std::move(path), close_to_tray);
    return {};
}

}  // namespace mvn::settings
