// The URL opener: the shell's default verb for the address, shown normally (the user's browser
// for web addresses, the mail program for mailto:, ...).
#include <windows.h>
// shellapi.h needs windows.h first
#include <shellapi.h>

#include "os/system_error.hpp"
#include "os/wide_win.hpp"
#include "util/url.hpp"
#include "webshell/win/backend_win.hpp"

namespace mvn::webshell::win {

Result<> WinBackend::open_url(const std::string& url) {
    // The shell also runs programs and opens files by path: only an absolute URL goes to it
    // (a scheme of one letter is a drive, "C:\...").
    const auto parsed = util::parse_url(url);
    if (!parsed || parsed->scheme().size() < 2) return std::unexpected("not an absolute URL: " + url);
    const std::wstring target = os::widen(url);
    SetLastError(ERROR_SUCCESS);
    const auto code = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (code > 32) return {};
    const DWORD error = GetLastError();
    if (error != ERROR_SUCCESS) return std::unexpected(os::system_error_text(static_cast<int>(error)));
    if (code == SE_ERR_NOASSOC) return std::unexpected("no program is set to open " + url);
    return std::unexpected("the shell could not open " + url + " (code " + std::to_string(code) + ")");
}

}  // namespace mvn::webshell::win
