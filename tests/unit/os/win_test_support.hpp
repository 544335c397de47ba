#pragma once
// Shared bits of the Windows service tests.
#include <windows.h>

#include <filesystem>
#include <string>

namespace mvn::test {

// win_peer.exe is built beside unit_tests.exe.
inline std::filesystem::path peer_path() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / L"win_peer.exe";
}

inline std::string unique_name(const char* prefix) {
    return std::string(prefix) + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
}

}  // namespace mvn::test
