#pragma once
// The platform the shell was built for, as the web application is told it.
#include <string_view>

namespace mvn::main_window {

// "windows" in the Windows build, "linux" on Linux (shell_platform_<os>.cpp).
std::string_view shell_platform();

}  // namespace mvn::main_window
