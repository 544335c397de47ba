#pragma once
// The shell's assembly: the window shell's facilities in their fixed order, the page command
// table, the set-up steps in their fixed order and the run-event handler. Each feature plugs
// into one slot of ShellParts; shell_parts() fills every slot with the real feature, and tests
// replace slots to watch the order or make a step fail.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/app.hpp"

namespace mvn::app {

inline constexpr std::string_view autostart_arg = "--autostart";

// The login-start flag: true when any argument, the program path included, is exactly
// "--autostart" (whole argument, case-sensitive).
bool login_start(const std::vector<std::string>& args);

struct ShellParts {
    // Facilities, initialised in this order while the shell is built.
    webshell::Facility single_instance_guard;  // a second start hands over and ends here
    webshell::Facility deep_link_registrar;    // the plug-in's section; the start's own link
    webshell::Facility url_opener;
    webshell::Facility updater;                // the plug-in's section
    webshell::Facility login_item_manager;     // with the argument list {"--autostart"}
    webshell::Facility message_dialog;

    // The page command table, one command each, with its arguments. A command without a body
    // answers that it is not available.
    webshell::Command shell_notify;
    webshell::Command shell_bridge_start;
    webshell::Command shell_bridge_stop;
    webshell::Command shell_bridge_status;
    webshell::Command shell_set_badge;

    // Set-up, once the loop is ready, in this order; a step that fails ends the start.
    webshell::SetupStep register_notify_gate;    // 1 (with the application's identity for toasts)
    webshell::SetupStep register_bridge_state;   // 2
    webshell::SetupStep load_shell_settings;     // 3: fails when the data directory is unknown
    webshell::SetupStep register_url_protocols;  // 4
    webshell::SetupStep subscribe_deep_links;    // 5
    webshell::SetupStep build_tray;              // 6
    webshell::SetupStep start_update_task;       // 7: starts it and leaves it running
    // 8 is the login-start flag; 9 creates the main window, hidden after a start at login, with
    // its close requests going to whatever handler step 10 attaches (none until then).
    std::function<webshell::Result<std::shared_ptr<webshell::Window>>(
        webshell::App&, bool login_start, std::function<bool()> on_close_requested)>
        create_main_window;
    // 10: the main window's close handling; true vetoes a close.
    std::function<std::function<bool()>(webshell::App&)> close_handler;

    // On the final exit event: ends a running bridge agent, then writes the main window's state.
    std::function<void(webshell::App&)> stop_bridge;
    std::function<void(webshell::App&)> save_window_state;
};

// The real features.
ShellParts shell_parts();

webshell::AppBuilder assemble_shell(ShellParts parts = shell_parts());

}  // namespace mvn::app
