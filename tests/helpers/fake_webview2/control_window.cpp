// The fake's hidden window: tasks posted to it run on the thread that created the environment
// (where the real engine completes its work too), and the tests' commands arrive as WM_COPYDATA.
// A command is acknowledged at once and run later, so that a command whose handler opens a
// modal dialog never blocks the sender.
#include <memory>

#include "fake.hpp"

namespace mvn::fake_webview2 {

namespace {

constexpr UINT task_message = WM_APP + 1;
HWND control = nullptr;

using Task = std::function<void()>;

LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == task_message) {
        std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
        (*task)();
        return 0;
    }
    if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (!data || data->dwData != command_tag || !data->lpData) return FALSE;
        std::string body(static_cast<const char*>(data->lpData), data->cbData);
        Json command = Json::parse(body, nullptr, false);
        if (command.is_discarded() || !command.is_object()) {
            record({{"event", "bad-command"}, {"text", body}});
            return FALSE;
        }
        post([command = std::move(command)] { run_command(command); });
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

HRESULT start_control_window() {
    if (control) return S_OK;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = control_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = control_class;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return HRESULT_FROM_WIN32(GetLastError());
    // Top-level (not message-only) so that FindWindowW finds it; never shown.
    control = CreateWindowExW(WS_EX_TOOLWINDOW, control_class, L"mvn-fake-webview2", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, wc.hInstance, nullptr);
    return control ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

void post(std::function<void()> task) {
    auto owned = std::make_unique<Task>(std::move(task));
    if (control && PostMessageW(control, task_message, 0, reinterpret_cast<LPARAM>(owned.get()))) owned.release();
}

}  // namespace mvn::fake_webview2
