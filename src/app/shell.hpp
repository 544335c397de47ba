#pragma once
// The shell's assembly: the window shell's facilities in their fixed order, the page command
// table, the set-up steps and the run-event handler. main() builds and runs what this returns.
#include <string>
#include <vector>

#include "webshell/app.hpp"

namespace mvn::app {

inline constexpr std::string_view autostart_arg = "--autostart";

// True when any argument, the program path included, is exactly "--autostart".
bool login_start(const std::vector<std::string>& args);

webshell::AppBuilder assemble_shell();

}  // namespace mvn::app
