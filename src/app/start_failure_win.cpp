#include <windows.h>

#include "app/start_failure.hpp"
#include "os/wide_win.hpp"
#include "webshell/start_advice.hpp"

namespace mvn::app {

void tell_user_start_failed(const std::string& message) {
    // Redirected standard error (a test, a script, a terminal) is read; only a start with none
    // gets the box, so nothing waits on it unattended.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE) return;
    // What the user can do comes first, in their language; the technical text follows.
    const std::string advice = webshell::start_advice();
    const std::wstring text =
        os::widen("Murmelvane 无法启动。\n\n" + (advice.empty() ? "" : advice + "\n\n") + message);
    MessageBoxW(nullptr, text.c_str(), L"Murmelvane", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace mvn::app
