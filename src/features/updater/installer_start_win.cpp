#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "features/updater/installer_start.hpp"

namespace mvn::updater {
namespace {

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

}  // namespace

InstallerLauncher system_installer_launcher() {
    return {
        [] { return std::expected<void, std::string>(); },
        [](const InstallerCommand& command) -> std::expected<void, std::string> {
            const std::wstring params = widen(command.parameters);
            const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
                nullptr, L"open", command.program.c_str(), params.c_str(), nullptr, SW_SHOW));
            // ShellExecute reports success with a value above 32.
            if (result <= 32) return std::unexpected("ShellExecuteW failed (" + std::to_string(result) + ")");
            return {};
        },
    };
}

std::optional<std::filesystem::path> system_root() {
    const wchar_t* root = _wgetenv(L"SYSTEMROOT");
    if (!root) return std::nullopt;
    return std::filesystem::path(root);
}

}  // namespace mvn::updater
