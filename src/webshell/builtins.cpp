/*
 * Fills one command map with the shell's event, app, window and path command groups.
 */
#include "webshell/builtins.hpp"

namespace mvn::webshell {

void register_builtin_commands(CommandMap& commands) {
    register_event_commands(commands);
    register_app_commands(commands);
    register_window_commands(commands);
    register_path_commands(commands);
}

}  // namespace mvn::webshell
