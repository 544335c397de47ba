#pragma once
// The process's arguments as UTF-8, the program path first.
#include <string>
#include <vector>

namespace mvn::app {

std::vector<std::string> program_args(int argc, char** argv);

}  // namespace mvn::app
