#pragma once
// shell_set_badge {count}: the unread count on the tray icon (tooltip and a dot), over the main
// window's taskbar button (a red disc with the count) and on the launcher entry; 0 clears them.
#include "webshell/app.hpp"
#include "webshell/command.hpp"

namespace mvn::badge {

webshell::Command shell_set_badge_command();

}  // namespace mvn::badge
