#pragma once
// The count on the application's launcher or taskbar button. Linux: the Update signal of
// com.canonical.Unity.LauncherEntry on the session bus, which docks and launchers read
// ("application://<identifier>.desktop", count and count-visible). Windows: the taskbar's
// overlay icon, not available yet.
#include <string>

#include "webshell/backend.hpp"

namespace mvn::badge {

webshell::Result<> show_launcher_count(const std::string& identifier, int count);

}  // namespace mvn::badge
