// fake_webview2_ctl.exe '<command as JSON>'...: hands commands, in order, to the fake engine of
// the running shell (its hidden control window, WM_COPYDATA). Waits up to 20 s for that window.
// Exit 0 when the engine took every command, 1 otherwise.
#include <cstdio>
#include <string>

#include "fake.hpp"
#include "os/wide_win.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: fake_webview2_ctl '<command as JSON>'...\n", stderr);
        return 1;
    }
    HWND control = nullptr;
    for (int tries = 0; tries < 400 && !control; ++tries) {
        control = FindWindowW(mvn::fake_webview2::control_class, nullptr);
        if (!control) Sleep(50);
    }
    if (!control) {
        std::fputs("fake_webview2_ctl: no fake engine is running\n", stderr);
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string command = mvn::os::narrow(argv[i]);
        COPYDATASTRUCT data{mvn::fake_webview2::command_tag, DWORD(command.size()), const_cast<char*>(command.data())};
        DWORD_PTR taken = 0;
        if (!SendMessageTimeoutW(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                                 &taken) ||
            !taken) {
            std::fprintf(stderr, "fake_webview2_ctl: the fake engine did not take %s\n", command.c_str());
            return 1;
        }
    }
    return 0;
}
