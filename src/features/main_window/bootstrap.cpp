#include "features/main_window/bootstrap.hpp"

namespace mvn::main_window {

// Wraps the platform in single quotes and assigns that one literal to both places; "linux" gives
// window.__MVN_SHELL__='linux'.
std::string bootstrap_script(std::string_view platform) {
    const std::string value = "'" + std::string(platform) + "'";
    return "window.__MVN_SHELL__=" + value + ";document.documentElement.dataset.mvnShell=" + value + ";";
}

}  // namespace mvn::main_window
