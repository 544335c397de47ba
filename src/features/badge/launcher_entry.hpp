#pragma once
// The count on the application's launcher or taskbar button. Linux: the Update signal of
// com.canonical.Unity.LauncherEntry on the session bus, which docks and launchers read
// ("application://<identifier>.desktop", count and count-visible). Windows has no such entry:
// the count goes over the window's taskbar button instead (Window::set_taskbar_overlay).
#include <string>

#include "webshell/backend.hpp"

namespace mvn::badge {

webshell::Result<> show_launcher_count(const std::string& identifier, int count);

}  // namespace mvn::badge
