// What Windows tells every top-level window about the program as a whole: the user's session
// ends (the window's state is saved and the agent stopped right then, as a quit does, because
// the process may be ended as soon as WM_ENDSESSION returns), or the environment has changed
// (the PATH is read again, so a Node.js installed meanwhile is found without a restart).
#include <exception>
#include <string_view>

#include "os/environment_path_win.hpp"
#include "util/diagnostic.hpp"
#include "webshell/win/backend_win.hpp"

namespace mvn::webshell::win {

LRESULT WinBackend::program_notice(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    try {
        switch (msg) {
        case WM_QUERYENDSESSION:
            return TRUE;  // nothing unsaved to ask the user about
        case WM_ENDSESSION:
            if (wparam && session_end_) {
                auto handler = session_end_;  // it may replace itself while it runs
                handler();
            }
            return 0;
        case WM_SETTINGCHANGE:
            if (lparam && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"Environment")
                if (auto reloaded = os::reload_path_from_registry(); !reloaded)
                    util::write_diagnostic("重新读取 PATH 失败：" + reloaded.error());
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // Nothing may unwind through the system's message dispatch.
        util::write_diagnostic(std::string("系统通知处理异常：") + e.what());
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace mvn::webshell::win
