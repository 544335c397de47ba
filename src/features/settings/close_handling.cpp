#include "features/settings/close_handling.hpp"

#include "features/main_window/main_window.hpp"
#include "features/settings/shell_settings.hpp"

namespace mvn::settings {

bool handle_main_window_close(const webshell::App& app) {
    const auto* settings = app.try_state<ShellSettings>();
    const bool close_to_tray = settings ? settings->close_to_tray() : true;
    if (!close_to_tray) return false;
    // A window that does not hide stays as it was; the close is vetoed all the same.
    if (const auto window = app.window(main_window::main_window_label)) (void)window->hide();
    return true;
}

std::function<bool()> main_window_close_handler(const webshell::App& app) {
    // The window's handler must not hold the app that holds the window.
    return [weak = webshell::WeakApp(app)] {
        const auto app = weak.lock();
        return app && handle_main_window_close(*app);
    };
}

}  // namespace mvn::settings
