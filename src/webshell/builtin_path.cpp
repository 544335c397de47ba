// plugin:path|* — path text operations for the page.
#include "webshell/builtins.hpp"

namespace mvn::webshell {

void register_path_commands(CommandMap&) {}

}  // namespace mvn::webshell
