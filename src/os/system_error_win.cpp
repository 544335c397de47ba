/*
 * Turns a Windows error code into the system's message text, converted to UTF-8 and followed by
 * the code.
 */
#include "os/system_error.hpp"

#include <windows.h>

#include "os/wide_win.hpp"

namespace mvn::os {

std::string system_error_text(int code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    // System messages end in ".\r\n"; the text goes into single-line diagnostics.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    // A code the system has no message for still gets a description before its number.
    if (text.empty()) text = L"Unknown error";
    return narrow(text) + " (os error " + std::to_string(code) + ")";
}

std::string last_system_error_text() {
    return system_error_text(int(GetLastError()));
}

}  // namespace mvn::os
