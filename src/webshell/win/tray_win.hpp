#pragma once
// The notification-area icon of the Win32 backend: Shell_NotifyIconW with a popup menu, driven
// by a hidden window of its own on the thread that made it (the main thread).
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <functional>
#include <memory>

#include "webshell/backend.hpp"

namespace mvn::webshell::win {

// The notification area as the tray reaches it. Every NIM_ADD, NIM_MODIFY and NIM_SETVERSION
// goes through notify (tests put a failing Explorer in its place); a failed add is tried again
// after pauses that start at first_retry and double up to last_retry.
struct TrayShell {
    std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)> notify = Shell_NotifyIconW;
    std::chrono::milliseconds first_retry{1000};
    std::chrono::milliseconds last_retry{60000};
};

// The pause before the given retry (1 for the first) of an icon the notification area refused.
std::chrono::milliseconds tray_retry_pause(const TrayShell& shell, unsigned retry);

// Makes the tray's window and menu and adds the icon with its tooltip. The left button released
// over the icon (or the icon chosen from the keyboard) runs on_left_click; the context-menu
// request opens the menu. A chosen check item's mark flips before on_menu_item runs.
//
// An icon the notification area refuses (Explorer not up yet or too busy at sign-in) does not
// fail the tray: it is tried again on a timer and whenever Explorer announces a new taskbar
// ("TaskbarCreated", also after Explorer restarts). Only a window or menu that cannot be made
// fails. The icon goes when the tray is destroyed.
Result<std::unique_ptr<Tray>> make_tray(TrayOptions options, TrayShell shell = {});

// Removes every icon make_tray added, from any thread: the clean-up before the process ends
// without unwinding (update hand-over). The trays themselves stay valid and never add it again.
void remove_tray_icons();

}  // namespace mvn::webshell::win
