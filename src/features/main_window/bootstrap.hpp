#pragma once
// The bootstrap script: by it the web application knows that it runs inside the desktop shell,
// and on which platform. Installed for the main window's top-level documents, at document
// start, before the page's own scripts.
#include <string>
#include <string_view>

#include "features/main_window/shell_platform.hpp"

namespace mvn::main_window {

// window.__MVN_SHELL__ and the document element's dataset entry mvnShell, both the platform.
std::string bootstrap_script(std::string_view platform = shell_platform());

}  // namespace mvn::main_window
