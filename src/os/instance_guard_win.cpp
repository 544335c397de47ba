// The single-instance guard on Windows: the named mutex "<id>-sim" and a hidden hand-over window
// of class "<id>-sic" and title "<id>-siw" that receives WM_COPYDATA with tag 1542.
#include <windows.h>

#include <string>

#include "os/instance_guard.hpp"
#include "os/system_error.hpp"
#include "os/wide_win.hpp"
#include "util/callback_edge.hpp"

namespace mvn::os {
namespace {

// Tag that the sender puts in COPYDATASTRUCT::dwData; handover_message answers FALSE to any
// WM_COPYDATA carrying another tag.
constexpr ULONG_PTR handover_tag = 1542;

// The window's GWLP_USERDATA points at the guard's receiver_ member, so messages reach on_handover
// only while that guard exists.
struct Receiver {
    std::function<void(std::string)> on_handover;
};

// Until create_window stores the receiver, GWLP_USERDATA reads zero, so a WM_COPYDATA arriving
// that early is refused with FALSE. Every other message goes to DefWindowProcW.
LRESULT handover_message(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        auto* receiver = reinterpret_cast<Receiver*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!data || data->dwData != handover_tag || !receiver) return FALSE;
        const char* bytes = static_cast<const char*>(data->lpData);
        // If lpData is null, the text is empty whatever cbData claims.
        std::string text(bytes, bytes ? data->cbData : 0);
        // The sender counts the terminating NUL, so the text is cut at the first NUL. For example,
        // "open a.txt" arrives as 11 bytes and becomes 10 characters.
        if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
        receiver->on_handover(std::move(text));
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK handover_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return util::at_callback_edge("hand-over window procedure", LRESULT(FALSE),
                                  [&] { return handover_message(hwnd, msg, wparam, lparam); });
}

class WinInstanceGuard final : public InstanceGuard {
public:
    WinInstanceGuard(HANDLE mutex, std::wstring window_class, std::function<void(std::string)> on_handover)
        : mutex_(mutex), class_(std::move(window_class)), receiver_{std::move(on_handover)} {}

    // The window is destroyed before its class is unregistered, because Windows refuses to
    // unregister a class that a window still uses. The mutex is then released and closed so that a
    // later start can claim it as first.
    ~WinInstanceGuard() override {
        if (window_) DestroyWindow(window_);
        UnregisterClassW(class_.c_str(), GetModuleHandleW(nullptr));
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }

    // Called once, right after construction. If it fails, the guard's destructor still unregisters
    // the class and releases the mutex.
    std::expected<void, std::string> create_window(const std::wstring& title) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = handover_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = class_.c_str();
        if (!RegisterClassExW(&wc)) return std::unexpected(last_system_error_text());
        // Never drawn, never activated, never in the taskbar.
        window_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                                  class_.c_str(), title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  wc.hInstance, nullptr);
        if (!window_) return std::unexpected(last_system_error_text());
        // Done only after CreateWindowExW returns, so messages handled during window creation find
        // no receiver.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&receiver_));
        return {};
    }

private:
    HANDLE mutex_;
    std::wstring class_;
    Receiver receiver_;
    HWND window_ = nullptr;
};

}  // namespace

std::expected<GuardClaim, std::string> claim_instance_guard(std::string_view identifier, std::string_view payload,
                                                            std::function<void(std::string)> on_handover,
                                                            const WatchDescriptor&) {
    const std::wstring id = widen(identifier);
    // Asks for initial ownership. GetLastError is read at once because ERROR_ALREADY_EXISTS is
    // reported together with a valid handle.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, (id + L"-sim").c_str());
    const DWORD error = GetLastError();
    if (!mutex) return std::unexpected(system_error_text(int(error)));

    if (error == ERROR_ALREADY_EXISTS) {
        // Another instance holds the mutex; this start keeps no handle to it.
        CloseHandle(mutex);
        HWND running = FindWindowW((id + L"-sic").c_str(), (id + L"-siw").c_str());
        // Both class and title must match. With no such window, the payload is not sent.
        if (!running) return GuardClaim{GuardClaim::Outcome::no_receiver, nullptr, {}};
        // The running shell brings its window forward on the hand-over. The foreground is this
        // start's to give (the user just made it), so it passes that right on first.
        DWORD running_process = 0;
        GetWindowThreadProcessId(running, &running_process);
        if (running_process) AllowSetForegroundWindow(running_process);
        // UTF-8 text with its terminating NUL counted; the send returns once the shell handled
        // it, or at once when its loop hangs, and after handover_limit_seconds at the latest.
        std::string data(payload);
        data.push_back('\0');
        // cbData includes the NUL, so a payload "x" is sent as 2 bytes.
        COPYDATASTRUCT cds{handover_tag, DWORD(data.size()), data.data()};
        DWORD_PTR answer = 0;
        // The timeout is in milliseconds. Only the send's own success decides the outcome; the
        // window procedure's answer is not checked.
        if (!SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                 handover_limit_seconds * 1000, &answer)) {
            const DWORD send_error = GetLastError();
            return GuardClaim{GuardClaim::Outcome::no_answer, nullptr,
                              "the running shell did not take the hand-over within " +
                                  std::to_string(handover_limit_seconds) + " seconds" +
                                  (send_error ? ": " + system_error_text(int(send_error)) : std::string())};
        }
        return GuardClaim{GuardClaim::Outcome::handed_over, nullptr, {}};
    }

    // The guard owns the mutex from here on. If create_window fails, destroying the guard releases
    // and closes it.
    auto guard = std::make_unique<WinInstanceGuard>(mutex, id + L"-sic", std::move(on_handover));
    if (auto made = guard->create_window(id + L"-siw"); !made) return std::unexpected(made.error());
    return GuardClaim{GuardClaim::Outcome::first, std::move(guard), {}};
}

}  // namespace mvn::os
