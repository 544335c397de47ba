#include <windows.h>

#include "app/start_failure.hpp"
#include "os/wide_win.hpp"

namespace mvn::app {

void tell_user_start_failed(const std::string& message) {
    // Redirected standard error (a test, a script, a terminal) is read; only a start with none
    // gets the box, so nothing waits on it unattended.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE) return;
    const std::wstring text = os::widen("Murmelvane 无法启动。\n\n" + message);
    MessageBoxW(nullptr, text.c_str(), L"Murmelvane", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace mvn::app
