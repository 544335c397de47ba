#pragma once
// A top-level window holding one WebView2 web view that fills its client area.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "webshell/process_failure_limit.hpp"
#include "webshell/win/backend_win.hpp"
#include "webshell/win/taskbar_overlay_win.hpp"

namespace mvn::webshell::win {

// The class of the shell's windows, named by the application identifier.
Result<> register_web_window_class(HINSTANCE instance, const std::wstring& name);

// What a window shows before its page has drawn, for the user's app colours ("dark", "light" or
// none): dark for dark, so a page that follows them does not flash white while it loads.
COLORREF window_background(const std::optional<std::string>& theme);

class WinWebWindow final : public Window, public std::enable_shared_from_this<WinWebWindow> {
public:
    WinWebWindow(WinBackend& backend, WindowOptions options);
    ~WinWebWindow() override;

    const std::string& label() const override { return options_.label; }
    Result<> show() override;
    Result<> hide() override;
    Result<> unminimize() override;
    Result<> set_focus() override;
    Result<std::string> url() const override;
    Result<> navigate(const std::string& url) override;
    bool is_visible() const override;
    void eval_in_page(const std::string& script) override;
    void destroy() override;
    Result<WindowInfo> info() const override;
    Result<> toggle_maximize() override;
    Result<WindowPlacement> placement() const override;
    Result<> set_zoom(double zoom) override;
    Result<> reload() override;
    Result<> show_notice_page(const std::string& html, std::function<void()> on_retry) override;
    Result<> hide_notice_page() override;
    Result<> set_taskbar_overlay(std::optional<TaskbarOverlay> overlay) override;

    // Makes the window, then waits (running the loop) until its web view has been made and the
    // first navigation started, or creation failed. Called once, right after construction.
    Result<> build();

    // Closes the web view and the window without telling anyone (pre-exit clean-up).
    void close_web_view();
    HWND hwnd() const { return hwnd_; }

    // The window class's procedure.
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

private:
    // window_proc's work, inside its exception edge.
    static LRESULT route_message(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam);
    Result<> alive() const;
    Result<> web_view_ready() const;
    void on_destroy();
    void report_placement();
    // Sets the title bar's and the taskbar's icons for a DPI.
    void apply_icons(UINT dpi);
    // A page element took the whole screen (true) or gave it back: the window covers its
    // monitor without a frame, then goes back to the placement it had (maximized included).
    void set_fullscreen(bool on);

    // --- the web view (webview_win.cpp) ---
    enum class WebViewState { creating, ready, failed };
    void start_web_view();
    void controller_created(HRESULT hr, ICoreWebView2Controller* controller);
    Result<> attach_handlers();
    void add_scripts_then_navigate();
    void web_view_failed(std::string text);
    void web_view_settled();
    // The browser process is gone with the web view: a new one on a new environment, back on
    // the page the window showed.
    void recreate_web_view();
    void fit_web_view();
    void focus_web_view();
    // The web view on top (the page, or the notice page over it) draws while the window is on
    // screen; hidden or minimised, neither does.
    void show_web_views();
    bool on_screen() const;
    // The engine's memory target: low while the window is hidden, normal while it is shown.
    void apply_memory_target();
    void process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    void content_loading(ICoreWebView2ContentLoadingEventArgs* args);
    // --- downloads (downloads_win.cpp) ---
    // Every download of the web view goes through on_download; the engine's own dialog never
    // shows. Fails only when the engine refuses the hook.
    Result<> attach_download_hook();
    void download_starting(ICoreWebView2DownloadStartingEventArgs* args);
    void navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
    void zoom_changed();

    // --- the notice page (notice_win.cpp) ---
    void start_notice_view();
    void notice_view_created(HRESULT hr, ICoreWebView2Controller* controller);
    void show_notice_text();
    void close_notice_view();

    WinBackend& backend_;
    WindowOptions options_;
    HWND hwnd_ = nullptr;  // null once destroyed
    HICON icon_ = nullptr;        // made of the options' image, where the program has no icon group
    HICON small_icon_ = nullptr;  // from the program's icon group at the window's DPI
    HICON big_icon_ = nullptr;
    HBRUSH background_ = nullptr;
    COLORREF background_colour_ = RGB(0xff, 0xff, 0xff);
    bool announce_destroy_ = false;  // on_destroyed is called only for a window that was made
    bool close_deferred_ = false;    // a close request came while the web view was being made
    bool maximize_on_show_ = false;  // made hidden but to be shown maximized
    bool was_on_screen_ = false;     // as the web views were last told
    bool memory_low_ = false;        // the web view's memory target is low
    double zoom_ = 1.0;
    bool fullscreen_ = false;
    WINDOWPLACEMENT before_fullscreen_{};  // the placement to go back to, while full screen
    std::optional<TaskbarOverlayKeeper> taskbar_overlay_;  // made with the window

    WebViewState state_ = WebViewState::creating;
    std::string failure_;
    Com<ICoreWebView2Controller> controller_;
    Com<ICoreWebView2> web_view_;
    std::size_t scripts_added_ = 0;
    std::string last_url_;  // the last address the navigation hook let through
    // The page's process dying: reloaded, unless it keeps dying (then the crash notice).
    ProcessFailureLimit process_failures_;
    void show_process_failure_notice();
    std::string loading_url_;          // the address of the top-level load under way
    UINT64 refused_navigation_ = 0;    // the last navigation the hook refused

    // The shell's own page shown in place of the web page, in a web view of its own.
    Com<ICoreWebView2Controller> notice_controller_;
    Com<ICoreWebView2> notice_view_;
    bool notice_creating_ = false;
    bool notice_shown_ = false;
    std::string notice_html_;
    std::function<void()> on_notice_retry_;
};

}  // namespace mvn::webshell::win
