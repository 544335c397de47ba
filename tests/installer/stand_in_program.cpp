// Stands in for murmelvane.exe in the installer's tests under Wine: appends one line
// "<MVN_STAND_IN_VERSION, set by the build> <its command line>" (UTF-8) to the file named by MVN_STAND_IN_LOG, then
// keeps running while the file named by MVN_STAND_IN_HOLD exists (at most a minute), so that a
// test can hold the installed program open.
#include <windows.h>

#include <string>

namespace {

std::wstring env(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

std::string utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void append_line(const std::wstring& path, const std::string& line) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int main() {
    const std::wstring log = env(L"MVN_STAND_IN_LOG");
    const std::wstring hold = env(L"MVN_STAND_IN_HOLD");
    if (!log.empty()) append_line(log, std::string(MVN_STAND_IN_VERSION) + " " + utf8(GetCommandLineW()) + "\n");
    for (int i = 0; !hold.empty() && i < 1200 && GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
    if (!log.empty()) append_line(log, std::string(MVN_STAND_IN_VERSION) + " exits\n");
    return 0;
}
