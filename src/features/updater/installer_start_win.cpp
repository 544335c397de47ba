#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "features/updater/installer_start.hpp"
#include "os/system_error.hpp"
#include "os/wide_win.hpp"

namespace mvn::updater {
InstallerLauncher system_installer_launcher() {
    return {
        [] { return std::expected<void, std::string>(); },
        [](const InstallerCommand& command) -> std::expected<void, std::string> {
            const std::wstring params = os::widen(command.parameters);
            const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
                nullptr, L"open", command.program.c_str(), params.c_str(), nullptr, SW_SHOW));
            // ShellExecute reports success with a value above 32.
            if (result <= 32) return std::unexpected(os::last_system_error_text());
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
