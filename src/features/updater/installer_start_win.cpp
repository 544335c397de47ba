#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdlib>

#include "features/updater/installer_start.hpp"
#include "os/system_error.hpp"
#include "os/wide_win.hpp"

namespace mvn::updater {
namespace {

// The "open" action runs on the update thread, which no one else has set up for COM: the shell's
// verbs are COM objects, and ShellExecuteEx wants an apartment of its own on the calling thread.
std::expected<void, std::string> open_installer(const InstallerCommand& command) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring params = os::widen(command.parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The process ends right after this returns: the start must be done by then. A failure is
    // the shell's to report (one diagnostic line), not a box of the system's.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = command.program.c_str();
    info.lpParameters = params.c_str();
    info.nShow = SW_SHOW;
    const BOOL started = ShellExecuteExW(&info);
    DWORD error = GetLastError();
    if (!started && error == ERROR_SUCCESS) error = ERROR_GEN_FAILURE;
    if (SUCCEEDED(com)) CoUninitialize();
    if (!started) return std::unexpected(os::system_error_text(int(error)));
    return {};
}

}  // namespace

InstallerLauncher system_installer_launcher() {
    return {
        [] { return std::expected<void, std::string>(); },
        open_installer,
    };
}

std::optional<std::filesystem::path> system_root() {
    const wchar_t* root = _wgetenv(L"SYSTEMROOT");
    if (!root) return std::nullopt;
    return std::filesystem::path(root);
}

}  // namespace mvn::updater
