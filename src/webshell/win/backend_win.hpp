#pragma once
// The Win32 + WebView2 backend, shared between its files: the loop and posting (loop_win.cpp),
// windows (window_win.cpp) with their web views (webview_win.cpp) on the shared WebView2
// environment (environment_win.cpp, its options in environment_options_win.cpp), failure texts
// (web_view_failure_win.cpp), the message box (dialog_win.cpp), the URL opener (opener_win.cpp),
// monitors (monitors_win.cpp), icons (icon_win.cpp) and the backend itself with its factory
// (backend_win.cpp).
#include <windows.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "webshell/backend.hpp"
#include "webshell/win/webview2_abi.hpp"

namespace mvn::webshell::win {

// Owns one reference of a COM interface.
template <class T>
class Com {
public:
    Com() = default;
    // Takes a reference of its own.
    static Com share(T* p) {
        if (p) p->AddRef();
        return Com(p);
    }
    Com(const Com& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    Com& operator=(Com o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Com() { reset(); }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For [out] parameters: releases what it held and hands out the slot.
    T** put() {
        reset();
        return &p_;
    }

private:
    explicit Com(T* adopted) : p_(adopted) {}
    T* p_ = nullptr;
};

// "HRESULT 0x80070002: <the system's description>".
std::string hresult_text(HRESULT hr);

// What went wrong while a window's web view was being made, in words a user can act on, with
// the HRESULT and its system text. step names what was being done ("the web view environment",
// "the web view controller", ...).
std::string web_view_failure_text(std::string_view step, HRESULT hr);

// What the user can do about a missing or broken WebView2 runtime, in Chinese, naming what to
// install and where; empty for the other causes.
std::string runtime_advice(HRESULT hr);

// A string WebView2 handed out (CoTaskMemAlloc'd), as UTF-8; frees it.
std::string take_string(LPWSTR text);

// An icon of the pixels, or null when the image is unusable. The caller destroys it.
HICON icon_from_image(const Image& image);

// The monitor a window or point is on.
MonitorInfo monitor_info(HMONITOR monitor);

// The options every window's WebView2 environment is made with (environment_options_win.cpp).
Com<ICoreWebView2EnvironmentOptions> environment_options();

// The full path of WebView2Loader.dll beside the program.
Result<std::filesystem::path> loader_path();

class WinWebWindow;
class NetworkSubscription;

class WinBackend final : public Backend {
public:
    WinBackend(HINSTANCE instance, std::string identifier);
    ~WinBackend() override;
    // Registers the window classes and makes the loop's message-only window.
    Result<> start();

    void run(std::function<void()> on_ready) override;
    void quit() override;
    void post(std::function<void()> work) override;

    Result<std::shared_ptr<Window>> create_window(WindowOptions options) override;
    Result<std::unique_ptr<Tray>> create_tray(TrayOptions options) override;
    bool show_message_dialog(const MessageDialog& dialog) override;
    Result<> open_url(const std::string& url) override;
    void run_until(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) override;
    void pre_exit_cleanup() override;
    Result<std::vector<MonitorInfo>> monitors() const override;
    Result<PhysicalPosition> cursor_position() const override;
    Result<> post_after(std::chrono::milliseconds delay, std::function<void()> work) override;
    void on_session_end(std::function<void()> handler) override { session_end_ = std::move(handler); }
    // The Network List Manager's connectivity events (network_win.cpp).
    Result<> watch_network(std::function<void()> on_available) override;

    // What the system sends every top-level window about the whole program (the end of the
    // session, a changed environment), answered for the program (session_win.cpp).
    LRESULT program_notice(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

    HINSTANCE instance() const { return instance_; }
    const std::wstring& window_class() const { return window_class_; }

    // Runs the messages of this thread (including posted work) until done() holds or the time
    // is up; returns done().
    bool pump_until(const std::function<bool()>& done, std::chrono::steady_clock::duration limit);

    // The WebView2 environment every window shares, made on first use: ready gets it, or the
    // failure text, on the main thread (at once when it exists already).
    using EnvironmentReady = std::function<void(Result<ICoreWebView2Environment*>)>;
    void with_environment(EnvironmentReady ready);
    // The environment's browser process has ended: the next window (or web view) makes a new one.
    void forget_environment() { environment_.reset(); }

    // A window is gone: forget it.
    void window_destroyed(WinWebWindow* window);

private:
    static LRESULT CALLBACK loop_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    static LRESULT loop_message(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    void run_posted();
    void run_timer(UINT_PTR id);
    void make_environment();
    void environment_failed(HRESULT hr);
    void environment_done(Result<ICoreWebView2Environment*> outcome);

    HINSTANCE instance_;
    std::string identifier_;
    std::wstring window_class_;
    std::wstring loop_class_;
    std::thread::id main_thread_;
    HWND loop_window_ = nullptr;
    bool quit_requested_ = false;

    std::mutex queue_mutex_;
    std::deque<std::function<void()>> queue_;
    bool wake_posted_ = false;

    std::vector<std::shared_ptr<WinWebWindow>> windows_;

    // Timers of post_after on the loop window, by timer id.
    std::map<UINT_PTR, std::function<void()>> timers_;
    UINT_PTR next_timer_ = 1;

    HMODULE loader_ = nullptr;  // kept loaded until the process ends
    Com<ICoreWebView2Environment> environment_;
    std::vector<EnvironmentReady> environment_waiters_;
    bool environment_pending_ = false;
    std::chrono::steady_clock::time_point environment_first_try_;
    std::function<void()> session_end_;
    std::vector<std::unique_ptr<NetworkSubscription>> network_watches_;
};

}  // namespace mvn::webshell::win
