#pragma once
// Words for the user about a failed start that they can mend themselves (what to install and
// where), in the shell's language; the backend that recognised the cause leaves them here for
// the start-failure notice. Empty when there are none.
#include <string>

namespace mvn::webshell {

void set_start_advice(std::string advice);
std::string start_advice();

}  // namespace mvn::webshell
