#pragma once
// What a close request of the main window does: with closeToTray on, the window hides and the
// program keeps running in the tray; with it off, the window closes, and with it the program.
#include <functional>

#include "webshell/app.hpp"

namespace mvn::settings {

// True vetoes the close. Reads ShellSettings at every request, so a change made in the tray
// counts from the next close on.
bool handle_main_window_close(const webshell::App& app);

// The close handling for the main window's on_close_requested.
std::function<bool()> main_window_close_handler(const webshell::App& app);


}  // namespace mvn::settings
