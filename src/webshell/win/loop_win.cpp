// The event loop: the thread's Win32 message loop. Work posted from any thread waits in a queue
// of our own and is run by a message-only window, woken by one message however much is queued.
// quit() ends exactly this loop: a flag it checks after every message, never WM_QUIT, which
// would also end a nested modal loop (a message box's) on its way out.
#include <algorithm>

#include "os/system_error.hpp"
#include "util/callback_edge.hpp"
#include "util/diagnostic.hpp"
#include "webshell/win/window_win.hpp"

namespace mvn::webshell::win {

namespace {

constexpr UINT run_posted_message = WM_APP + 1;
constexpr UINT wake_message = WM_APP + 2;

void dispatch(MSG& msg) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

}  // namespace

Result<> WinBackend::start() {
    WNDCLASSEXW loop_class{};
    loop_class.cbSize = sizeof loop_class;
    loop_class.lpfnWndProc = loop_window_proc;
    loop_class.hInstance = instance_;
    loop_class.lpszClassName = loop_class_.c_str();
    // A second backend of the same process finds the class registered already.
    if (!RegisterClassExW(&loop_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected("the event loop's window class could not be registered: " + os::last_system_error_text());
    loop_window_ = CreateWindowExW(0, loop_class_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, this);
    if (!loop_window_)
        return std::unexpected("the event loop's window could not be created: " + os::last_system_error_text());
    return register_web_window_class(instance_, window_class_);
}

LRESULT CALLBACK WinBackend::loop_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return util::at_callback_edge("loop window procedure", LRESULT(0),
                                  [&] { return loop_message(hwnd, msg, wparam, lparam); });
}

LRESULT WinBackend::loop_message(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* backend = reinterpret_cast<WinBackend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (backend && msg == run_posted_message) {
        backend->run_posted();
        return 0;
    }
    if (backend && msg == WM_TIMER) {
        backend->run_timer(wparam);
        return 0;
    }
    if (msg == wake_message) return 0;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void WinBackend::run(std::function<void()> on_ready) {
    if (quit_requested_) return;
    // The engine's browser process starts now and comes up while set-up runs (the tray, the
    // login item, the update task); the main window, made last, finds it ready. A failure here
    // is not kept: the window's own request tries again and reports it.
    with_environment([](Result<ICoreWebView2Environment*>) {});
    post(std::move(on_ready));
    while (!quit_requested_) {
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) break;  // WM_QUIT from someone else's PostQuitMessage: the loop ends all the same
        if (got == -1) {
            util::write_diagnostic("消息循环出错：" + os::last_system_error_text());
            break;
        }
        dispatch(msg);
    }
}

void WinBackend::quit() {
    quit_requested_ = true;
    // GetMessageW may be waiting: give it something to return with.
    if (loop_window_) PostMessageW(loop_window_, wake_message, 0, 0);
}

void WinBackend::post(std::function<void()> work) {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(work));
    if (wake_posted_) return;
    // A full message queue refuses the wake; the next post tries again.
    wake_posted_ = loop_window_ && PostMessageW(loop_window_, run_posted_message, 0, 0);
}

void WinBackend::run_posted() {
    std::size_t count;
    {
        std::lock_guard lock(queue_mutex_);
        wake_posted_ = false;
        count = queue_.size();
    }
    // Only what was queued when woken; work queued meanwhile waits for its own wake, so input
    // and paint messages are not starved by work that posts more work.
    for (; count > 0; --count) {
        std::function<void()> work;
        {
            std::lock_guard lock(queue_mutex_);
            if (queue_.empty()) return;  // a nested loop ran the rest
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // One failing piece of work leaves the rest to run.
        util::at_callback_edge("posted work", work);
    }
    std::lock_guard lock(queue_mutex_);
    if (!queue_.empty() && !wake_posted_) wake_posted_ = PostMessageW(loop_window_, run_posted_message, 0, 0);
}

Result<> WinBackend::post_after(std::chrono::milliseconds delay, std::function<void()> work) {
    // A timer belongs to the thread of its window.
    if (std::this_thread::get_id() != main_thread_) {
        post([this, delay, work = std::move(work)]() mutable { (void)post_after(delay, std::move(work)); });
        return {};
    }
    const UINT_PTR id = next_timer_++;
    const auto ms = std::clamp<long long>(delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    if (!SetTimer(loop_window_, id, static_cast<UINT>(ms), nullptr))
        return std::unexpected("the timer could not be set: " + os::last_system_error_text());
    timers_.emplace(id, std::move(work));
    return {};
}

void WinBackend::run_timer(UINT_PTR id) {
    KillTimer(loop_window_, id);  // once
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    auto work = std::move(it->second);
    timers_.erase(it);
    util::at_callback_edge("timer work", work);
}

bool WinBackend::pump_until(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop it was meant for
                return done();
            }
            dispatch(msg);
            continue;
        }
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return done();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(ms), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return true;
}

void WinBackend::run_until(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    // What done() waits for (a child process ending) sends no message: a thread timer wakes the
    // pump every 10 ms to look again.
    const UINT_PTR tick = SetTimer(nullptr, 0, 10, nullptr);
    pump_until(done, deadline - std::chrono::steady_clock::now());
    if (tick) KillTimer(nullptr, tick);
}

}  // namespace mvn::webshell::win
