#pragma once
// The main window: the shell's only window, showing the web application, found by every part
// of the shell by its label. It starts at the frontend's root, keeps to the service's hosts,
// and is brought forward by show_main_window and open_route_in_main_window.
#include <functional>
#include <memory>
#include <string_view>

#include "webshell/app.hpp"

namespace mvn::main_window {

inline constexpr std::string_view main_window_label = "main";

// Builds the window, shown or (after a start at login) hidden; the page loads either way.
// on_close_requested is the close handling: true vetoes the close. extend adds what other
// features hang on the window (remembered placement, offline page, downloads) to its options.
webshell::Result<std::shared_ptr<webshell::Window>> create_main_window(
    const webshell::App& app, bool login_start, std::function<bool()> on_close_requested = {},
    const std::function<void(webshell::WindowOptions&)>& extend = {});

// Shows the main window, restores it when minimized and gives it the focus; each step is
// tried whatever the one before did, and nothing is reported. Any thread.
void show_main_window(const webshell::App& app);

// Brings the main window forward and points it at the route on the origin it shows. Any thread.
void open_route_in_main_window(const webshell::App& app, std::string route);

}  // namespace mvn::main_window
