#include <windows.h>

#include "os/executable_path.hpp"
#include "os/system_error.hpp"

namespace mvn::os {

std::expected<std::filesystem::path, std::string> executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return std::unexpected(last_system_error_text());
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // "\\?\C:\..." is an ordinary drive-letter path in its long form; "\\?\UNC\..." stays as is.
    if (path.size() >= 7 && path.compare(0, 4, L"\\\\?\\") == 0 && path[5] == L':' && path[6] == L'\\' &&
        ((path[4] >= L'A' && path[4] <= L'Z') || (path[4] >= L'a' && path[4] <= L'z')))
        path.erase(0, 4);
    return std::filesystem::path(path);
}

}  // namespace mvn::os
