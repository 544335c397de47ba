/*
 * Turns an HRESULT into readable text: the system's message table is asked first, a small table of
 * fixed meanings fills in where it gives nothing, and "Unknown error" covers the rest. The code is
 * always appended in hex, so a result for 0x80070005 with no system text reads "Access is denied
 * (os error 0x80070005)".
 */
#include "os/hresult_win.hpp"

#include <windows.h>

#include <cstdio>

#include "os/wide_win.hpp"

namespace mvn::os {

namespace {

// One code with its fixed text; the code is compared with the HRESULT's unsigned bit pattern.
struct KnownHresult {
    unsigned long code;
    const char* meaning;
};

// The codes a WinRT toast meets, where FormatMessageW may come back empty.
constexpr KnownHresult known_hresults[] = {
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004004, "Operation aborted"},
    {0x80004005, "Unspecified error"},
    {0x8000000E, "A method was called at an unexpected time"},
    {0x80040111, "ClassFactory cannot supply requested class"},
    {0x80040154, "Class not registered"},
    {0x800401F0, "CoInitialize has not been called"},
    {0x80010106, "Cannot change thread mode after it is set"},
    {0x80070005, "Access is denied"},
    {0x8007000E, "Not enough memory resources are available to complete this operation"},
    {0x80070057, "The parameter is incorrect"},
    {0x8007007E, "The specified module could not be found"},
    {0x8007007F, "The specified procedure could not be found"},
    {0x80070490, "Element not found"},
    {0x80070032, "The request is not supported"},
    {0x83750007, "The supplied XML is not valid"},
};

// FormatMessageW allocates the buffer itself, which is why it must go back through LocalFree. A
// zero count leaves the text empty, so the caller falls back to the table. Trailing line breaks,
// spaces and periods are stripped so the " (os error …)" suffix follows the sentence directly.
std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return narrow(text);
}

}  // namespace

std::string hresult_text(long hresult) {
    // Failure HRESULTs are negative as long; their unsigned pattern matches the table and prints
    // as eight hex digits, e.g. -2147024891 becomes 0x80070005.
    const auto code = static_cast<unsigned long>(hresult);
    std::string text = system_text(DWORD(code));
    if (text.empty())
        for (const auto& known : known_hresults)
            if (known.code == code) text = known.meaning;
    if (text.empty()) text = "Unknown error";
    // Sixteen bytes hold "0x", eight digits and the terminating NUL.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", code);
    return text + " (os error " + hex + ")";
}

}  // namespace mvn::os
