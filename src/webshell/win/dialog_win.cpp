// The native message dialog: MessageBoxW, information kind, OK and Cancel with the system's own
// labels, OK the default, no owner window, above other windows and brought to the foreground so
// that the keyboard answers it. Its modal loop keeps dispatching this thread's messages, so the
// window, the tray and posted work stay alive while the user reads it.
#include "os/wide_win.hpp"
#include "webshell/win/backend_win.hpp"

namespace mvn::webshell::win {

bool WinBackend::show_message_dialog(const MessageDialog& dialog) {
    const std::wstring message = os::widen(dialog.message);
    const std::wstring title = os::widen(dialog.title);
    const int answer = MessageBoxW(nullptr, message.c_str(), title.c_str(),
                                   MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON1 | MB_TOPMOST | MB_SETFOREGROUND);
    return answer == IDOK;
}

}  // namespace mvn::webshell::win
