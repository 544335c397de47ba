#pragma once
// The notification-area icon of the Win32 backend: Shell_NotifyIconW with a popup menu, driven
// by a hidden window of its own on the thread that made it (the main thread).
#include <memory>

#include "webshell/backend.hpp"

namespace mvn::webshell::win {

// Adds the icon with its tooltip and menu. The left button released over the icon runs
// on_left_click; the right button opens the menu. A chosen check item's mark flips before
// on_menu_item runs. The icon comes back when Explorer restarts and goes when the tray is
// destroyed.
Result<std::unique_ptr<Tray>> make_tray(TrayOptions options);

// Removes every icon make_tray added, from any thread: the clean-up before the process ends
// without unwinding (update hand-over). The trays themselves stay valid.
void remove_tray_icons();

}  // namespace mvn::webshell::win
