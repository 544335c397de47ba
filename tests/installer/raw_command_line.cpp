// Starts the command line held by MVN_RAW_COMMAND_LINE exactly as written (Wine would quote the
// arguments of a program started from Linux its own way) and exits with its exit code; 100 when
// the variable is unset, 101 when the start fails. Lets the installer's tests give the
// installer the very parameter string that the updater writes.
#include <windows.h>

#include <string>

int main() {
    std::wstring line(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(L"MVN_RAW_COMMAND_LINE", line.data(), DWORD(line.size()));
    if (n == 0 || n >= line.size()) return 100;
    line.resize(n);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 101;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return int(code);
}
