/*
 * Names the platform "windows" for the web application's bootstrap script.
 */
#include "features/main_window/shell_platform.hpp"

namespace mvn::main_window {

std::string_view shell_platform() { return "windows"; }

}  // namespace mvn::main_window
