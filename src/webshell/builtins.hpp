#pragma once
// The window shell's own command groups, registered into every app.
#include "webshell/app_core.hpp"

namespace mvn::webshell {

using CommandMap = std::map<std::string, RegisteredCommand, std::less<>>;

void register_event_commands(CommandMap& commands);
void register_app_commands(CommandMap& commands);
void register_window_commands(CommandMap& commands);
void register_path_commands(CommandMap& commands);

}  // namespace mvn::webshell
