#include "features/main_window/bootstrap.hpp"

namespace mvn::main_window {

std::string_view shell_platform() { return "windows"; }

}  // namespace mvn::main_window
