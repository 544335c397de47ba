// The fake's hidden window: tasks posted to it run on the thread that created the environment
// (where the real engine completes its work too), and the tests' commands arrive as WM_COPYDATA.
// A command is acknowledged at once and run later, so that a command whose handler opens a
// modal dialog never blocks the sender. The window also keeps the rules of the engine's thread:
// which thread it is, and which of the host's handlers run on it now.
#include <memory>
#include <vector>

#include "fake.hpp"

namespace mvn::fake_webview2 {

namespace {

constexpr UINT task_message = WM_APP + 1;
constexpr UINT probe_message = WM_APP + 2;
HWND control = nullptr;
DWORD engine_thread = 0;

struct Running {
    const char* handler;
    const void* source;
};
// The host's handlers running now on the engine's thread, innermost last.
std::vector<Running>& running() {
    static std::vector<Running> handlers;
    return handlers;
}

using Task = std::function<void()>;

LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Nothing of the engine's is dispatched from inside a handler unless the host ran a loop there.
    if ((msg == task_message || msg == probe_message || msg == WM_COPYDATA) && !running().empty())
        violation("message loop inside a handler", {{"message", msg == probe_message ? "probe"
                                                               : msg == task_message ? "task"
                                                                                     : "command"}});
    if (msg == probe_message) return 0;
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

void set_engine_thread() {
    if (!engine_thread) engine_thread = GetCurrentThreadId();
}

bool on_engine_thread() { return !engine_thread || GetCurrentThreadId() == engine_thread; }

HRESULT wrong_thread(const char* method) {
    record({{"call", method}, {"wrongThread", true}, {"thread", GetCurrentThreadId()}});
    return RPC_E_WRONG_THREAD;
}

InHandler::InHandler(const char* handler, const void* source) {
    running().push_back({handler, source});
    if (control) PostMessageW(control, probe_message, 0, 0);
}

InHandler::~InHandler() { running().pop_back(); }

bool inside_handler_of(const void* source) {
    if (!on_engine_thread()) return false;
    for (const Running& r : running())
        if (r.source == source) return true;
    return false;
}

const char* current_handler() {
    return on_engine_thread() && !running().empty() ? running().back().handler : nullptr;
}

void violation(std::string_view kind, Json details) {
    details["event"] = "HandlerViolation";
    details["kind"] = kind;
    details["handler"] = running().empty() ? Json(nullptr) : Json(running().back().handler);
    record(details);
}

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
