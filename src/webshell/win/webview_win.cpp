// A window's WebView2 web view: made in the window on the shared environment, its start-up
// scripts registered before the first navigation, its events turned into the window's hooks.
//
// Work that may open a modal loop (a page command can show a message box, the opener starts
// programs) is posted to the loop rather than run inside WebView2's event: WebView2 does not
// expect its events to be re-entered from a nested loop. The navigation hook answers at once,
// since its answer decides the navigation; what it hands elsewhere it opens later, from the loop.
#include <optional>
#include <utility>

#include "os/wide_win.hpp"
#include "util/diagnostic.hpp"
#include "webshell/start_trace.hpp"
#include "webshell/win/keys_win.hpp"
#include "webshell/win/web_view_handlers_win.hpp"
#include "webshell/win/window_win.hpp"

namespace mvn::webshell::win {

namespace {

// WebView2 runs document-created scripts in frames too; the shell's belong to the top-level
// document alone.
std::wstring top_level_only(const std::string& script) {
    return os::widen("if (window === window.top) {\n" + script + "\n}\n");
}

std::string process_kind_name(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        return "浏览器进程退出";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        return "渲染进程退出";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        return "渲染进程无响应";
    default:
        return "辅助进程退出（类型 " + std::to_string(static_cast<int>(kind)) + "）";
    }
}

// What a failed top-level load was, for the offline page; none for failures that waiting and
// trying again would not mend (cancelled or superseded loads, certificates, redirect loops) and
// for HTTP error answers, which show the server's own page.
std::optional<LoadFailure::Kind> failure_kind(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
        return LoadFailure::Kind::network_down;
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        return LoadFailure::Kind::host_not_found;
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR:
        return LoadFailure::Kind::unreachable;
    default:
        return std::nullopt;
    }
}

std::string web_error_text(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
        return "the network connection was lost";
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        return "the host name could not be resolved";
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
        return "the server is unreachable";
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
        return "the connection timed out";
    case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
        return "the server's response was invalid";
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
        return "the connection was aborted";
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
        return "the connection was reset";
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
        return "the server refused the connection";
    default:
        return "web error status " + std::to_string(static_cast<int>(status));
    }
}

}  // namespace

void WinWebWindow::start_web_view() {
    std::weak_ptr<WinWebWindow> weak = weak_from_this();
    backend_.with_environment([weak](Result<ICoreWebView2Environment*> environment) {
        auto self = weak.lock();
        if (!self || self->state_ != WebViewState::creating) return;
        if (!environment) return self->web_view_failed(environment.error());
        auto handler = ControllerCompleted::make([weak](HRESULT hr, ICoreWebView2Controller* controller) {
            if (auto window = weak.lock())
                window->controller_created(hr, controller);
            else if (SUCCEEDED(hr) && controller)
                controller->Close();
            return S_OK;
        });
        if (const HRESULT hr = (*environment)->CreateCoreWebView2Controller(self->hwnd_, handler.get()); FAILED(hr))
            self->web_view_failed(web_view_failure_text("the web view", hr));
    });
}

void WinWebWindow::controller_created(HRESULT hr, ICoreWebView2Controller* controller) {
    if (state_ != WebViewState::creating) {  // too late: the window gave up on it
        if (SUCCEEDED(hr) && controller) controller->Close();
        return;
    }
    if (FAILED(hr) || !controller) return web_view_failed(web_view_failure_text("the web view", FAILED(hr) ? hr : E_POINTER));
    controller_ = Com<ICoreWebView2Controller>::share(controller);
    trace_start_step("web view controller of window " + options_.label + " made");
    if (const HRESULT got = controller_->get_CoreWebView2(web_view_.put()); FAILED(got) || !web_view_)
        return web_view_failed(web_view_failure_text("the web view's page", FAILED(got) ? got : E_POINTER));

    Com<ICoreWebView2Settings> settings;
    if (const HRESULT got = web_view_->get_Settings(settings.put()); FAILED(got) || !settings)
        return web_view_failed(web_view_failure_text("the web view's settings", FAILED(got) ? got : E_POINTER));
    settings->put_IsWebMessageEnabled(TRUE);
    // The page reaches the shell through the command channel alone, and has no developer tools.
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    // An app window shows no browser status bubble with the address under the pointer.
    settings->put_IsStatusBarEnabled(FALSE);
    // The shell shows its own page for a load that fails.
    if (options_.on_load_failed) settings->put_IsBuiltInErrorPageEnabled(FALSE);
    // None of the browser's own keys (print, save page, find bar, caret browsing, its zoom and
    // reload, ...): the shell takes its keys from AcceleratorKeyPressed and the page gets the
    // rest; editing keys (copy, paste, undo, select all) are not browser keys and keep working.
    if (Com<ICoreWebView2Settings3> settings3;
        SUCCEEDED(settings->QueryInterface(__uuidof(ICoreWebView2Settings3), reinterpret_cast<void**>(settings3.put()))) &&
        settings3)
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    // Until the page draws, the web view shows the window's background rather than white.
    if (Com<ICoreWebView2Controller2> controller2;
        SUCCEEDED(controller_->QueryInterface(__uuidof(ICoreWebView2Controller2), reinterpret_cast<void**>(controller2.put()))) &&
        controller2)
        controller2->put_DefaultBackgroundColor({255, GetRValue(background_colour_), GetGValue(background_colour_),
                                                 GetBValue(background_colour_)});

    fit_web_view();
    if (zoom_ != 1.0) controller_->put_ZoomFactor(zoom_);
    show_web_views();
    apply_memory_target();
    if (hwnd_ && GetFocus() == hwnd_) focus_web_view();  // the keyboard goes to the page from the start
    if (auto attached = attach_handlers(); !attached) return web_view_failed(attached.error());
    add_scripts_then_navigate();
}

Result<> WinWebWindow::attach_handlers() {
    std::weak_ptr<WinWebWindow> weak = weak_from_this();
    EventRegistrationToken token{};
    auto check = [](HRESULT hr, const char* what) -> Result<> {
        if (FAILED(hr)) return std::unexpected(web_view_failure_text(what, hr));
        return {};
    };

    auto navigation = NavigationStarting::make([weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        auto self = weak.lock();
        if (!self || !args) return S_OK;
        LPWSTR uri = nullptr;
        const bool readable = SUCCEEDED(args->get_Uri(&uri));
        std::string url = readable ? take_string(uri) : std::string();
        // An address that cannot be read cannot be judged: the navigation does not happen.
        if (self->options_.on_navigation && (!readable || !self->options_.on_navigation(url))) {
            UINT64 id = 0;
            if (SUCCEEDED(args->get_NavigationId(&id))) self->refused_navigation_ = id;
            return args->put_Cancel(TRUE);
        }
        self->loading_url_ = url;
        if (self->options_.on_navigation) self->last_url_ = std::move(url);
        return S_OK;
    });
    if (auto ok = check(web_view_->add_NavigationStarting(navigation.get(), &token), "the web view's navigation hook"); !ok)
        return ok;

    auto new_window = NewWindowRequested::make([weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (!args) return S_OK;
        args->put_Handled(TRUE);  // handled without a window of its own: none opens
        auto self = weak.lock();
        LPWSTR uri = nullptr;
        if (!self || !self->options_.on_new_window || FAILED(args->get_Uri(&uri))) return S_OK;
        self->backend_.post([weak, url = take_string(uri)] {
            if (auto window = weak.lock(); window && window->options_.on_new_window) window->options_.on_new_window(url);
        });
        return S_OK;
    });
    if (auto ok = check(web_view_->add_NewWindowRequested(new_window.get(), &token), "the web view's new-window hook"); !ok)
        return ok;

    auto message = WebMessageReceived::make([weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        auto self = weak.lock();
        if (!self || !args || !self->options_.on_page_message) return S_OK;
        PageMessage page_message;
        page_message.window_label = self->options_.label;
        page_message.webview_label = self->options_.label;
        LPWSTR source = nullptr;
        if (SUCCEEDED(args->get_Source(&source))) page_message.page_url = take_string(source);
        // The page API sends JSON text; anything else goes on as JSON for the core to refuse.
        LPWSTR text = nullptr;
        if (SUCCEEDED(args->TryGetWebMessageAsString(&text)))
            page_message.body = take_string(text);
        else if (LPWSTR json = nullptr; SUCCEEDED(args->get_WebMessageAsJson(&json)))
            page_message.body = take_string(json);
        self->backend_.post([weak, page_message = std::move(page_message)]() mutable {
            if (auto window = weak.lock(); window && window->hwnd_ && window->options_.on_page_message)
                window->options_.on_page_message(std::move(page_message));
        });
        return S_OK;
    });
    if (auto ok = check(web_view_->add_WebMessageReceived(message.get(), &token), "the web view's page channel"); !ok)
        return ok;

    // The shell grants the page no browser permission (camera, microphone, location, ...).
    auto permission = PermissionRequested::make([](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
        if (args) args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        return S_OK;
    });
    if (auto ok = check(web_view_->add_PermissionRequested(permission.get(), &token), "the web view's permission hook"); !ok)
        return ok;

    auto failed = ProcessFailed::make([weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        if (auto self = weak.lock(); self && args) self->process_failed(args);
        return S_OK;
    });
    if (auto ok = check(web_view_->add_ProcessFailed(failed.get(), &token), "the web view's process watch"); !ok)
        return ok;

    // The shell's keys, before the page and the engine see them; the work is posted, as a reload
    // or a zoom is no business of the key's event.
    auto keys = AcceleratorKeyPressed::make([weak](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        auto self = weak.lock();
        COREWEBVIEW2_KEY_EVENT_KIND kind{};
        UINT virtual_key = 0;
        if (!self || !args || !self->options_.on_shell_key || FAILED(args->get_KeyEventKind(&kind)) ||
            FAILED(args->get_VirtualKey(&virtual_key)) || kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN)
            return S_OK;
        const auto key = shell_key(held_with(virtual_key));
        if (!key) return S_OK;
        args->put_Handled(TRUE);
        self->backend_.post([weak, key = *key] {
            if (auto window = weak.lock(); window && window->hwnd_ && window->options_.on_shell_key)
                window->options_.on_shell_key(key);
        });
        return S_OK;
    });
    if (auto ok = check(controller_->add_AcceleratorKeyPressed(keys.get(), &token), "the web view's key hook"); !ok)
        return ok;

    // A page element (a video, a shared screen) asks for the whole screen, or gives it back.
    auto full_screen = ContainsFullScreenElementChanged::make([weak](ICoreWebView2* sender, IUnknown*) {
        auto self = weak.lock();
        BOOL contains = FALSE;
        if (self && sender && SUCCEEDED(sender->get_ContainsFullScreenElement(&contains)))
            self->set_fullscreen(contains != FALSE);
        return S_OK;
    });
    if (auto ok = check(web_view_->add_ContainsFullScreenElementChanged(full_screen.get(), &token),
                        "the web view's full-screen hook");
        !ok)
        return ok;

    if (auto ok = attach_download_hook(); !ok) return ok;
    if (options_.on_load_committed) {
        auto loading = ContentLoading::make([weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
            if (auto self = weak.lock(); self && args) self->content_loading(args);
            return S_OK;
        });
        if (auto ok = check(web_view_->add_ContentLoading(loading.get(), &token), "the web view's commit watch"); !ok)
            return ok;
    }
    if (options_.on_load_failed || options_.on_load_finished) {
        auto completed =
            NavigationCompleted::make([weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                if (auto self = weak.lock(); self && args) self->navigation_completed(args);
                return S_OK;
            });
        if (auto ok = check(web_view_->add_NavigationCompleted(completed.get(), &token), "the web view's load watch"); !ok)
            return ok;
    }
    if (!options_.on_zoom_changed) return {};
    auto zoom = ZoomFactorChanged::make([weak](ICoreWebView2Controller*, IUnknown*) {
        if (auto self = weak.lock()) self->zoom_changed();
        return S_OK;
    });
    return check(controller_->add_ZoomFactorChanged(zoom.get(), &token), "the web view's zoom watch");
}

// The document starts to show the response: the load is committed, long before a slow page
// has finished loading. The engine's own error page for a failed load is no commit.
void WinWebWindow::content_loading(ICoreWebView2ContentLoadingEventArgs* args) {
    BOOL error_page = FALSE;
    if (FAILED(args->get_IsErrorPage(&error_page)) || error_page) return;
    auto keep = shared_from_this();
    options_.on_load_committed(loading_url_);
}

// Failures are known only once a load has ended.
void WinWebWindow::navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    if (options_.on_load_finished) {
        auto keep = shared_from_this();
        options_.on_load_finished();
    }
    BOOL success = FALSE;
    if (FAILED(args->get_IsSuccess(&success))) return;
    if (success) {
        trace_start_step("page loaded");
        return;
    }
    UINT64 id = 0;
    if (SUCCEEDED(args->get_NavigationId(&id)) && id != 0 && id == refused_navigation_) return;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (FAILED(args->get_WebErrorStatus(&status))) return;
    const auto kind = failure_kind(status);
    if (!kind || !options_.on_load_failed || loading_url_.empty()) return;
    // The offline page may open a modal loop (a message box on a failure): not inside the event.
    std::weak_ptr<WinWebWindow> weak = weak_from_this();
    backend_.post([weak, failure = LoadFailure{loading_url_, *kind, web_error_text(status)}] {
        if (auto window = weak.lock(); window && window->hwnd_ && window->options_.on_load_failed)
            window->options_.on_load_failed(failure);
    });
}

// The engine zoomed by its own keys or the wheel; a level the shell set itself is no news.
void WinWebWindow::zoom_changed() {
    double level = 0;
    if (!controller_ || FAILED(controller_->get_ZoomFactor(&level)) || level == zoom_) return;
    zoom_ = level;
    auto keep = shared_from_this();
    options_.on_zoom_changed(level);
}

void WinWebWindow::add_scripts_then_navigate() {
    // Navigating only once every script is in place keeps the first document from starting
    // without them.
    auto navigate_first = [this] {
        const std::string& url = last_url_.empty() ? options_.url : last_url_;
        if (const HRESULT hr = web_view_->Navigate(os::widen(url).c_str()); FAILED(hr))
            return web_view_failed("the start address " + url + " could not be opened (" + hresult_text(hr) + ")");
        trace_start_step("window " + options_.label + " made, page requested");
        state_ = WebViewState::ready;
        web_view_settled();
    };
    const std::size_t total = options_.init_scripts.size();
    if (total == 0) return navigate_first();
    std::weak_ptr<WinWebWindow> weak = weak_from_this();
    for (const std::string& script : options_.init_scripts) {
        auto added = ScriptAdded::make([weak, total, navigate_first](HRESULT hr, LPCWSTR) {
            auto self = weak.lock();
            if (!self || self->state_ != WebViewState::creating) return S_OK;
            if (FAILED(hr))
                self->web_view_failed(web_view_failure_text("a start-up script of the web view", hr));
            else if (++self->scripts_added_ == total)
                navigate_first();
            return S_OK;
        });
        const HRESULT hr = web_view_->AddScriptToExecuteOnDocumentCreated(top_level_only(script).c_str(), added.get());
        if (FAILED(hr)) return web_view_failed(web_view_failure_text("a start-up script of the web view", hr));
        if (state_ != WebViewState::creating) return;
    }
}

void WinWebWindow::web_view_failed(std::string text) {
    if (state_ != WebViewState::creating) return;
    state_ = WebViewState::failed;
    failure_ = std::move(text);
    web_view_settled();
}

void WinWebWindow::web_view_settled() {
    // The first web view is build()'s to report; a later one (after its browser process ended)
    // has only the log to tell.
    if (!announce_destroy_) return;
    if (state_ == WebViewState::failed) {
        util::write_diagnostic("网页视图无法重新创建，窗口将保持空白，请重新启动程序：" + failure_);
        close_web_view();
    }
    if (close_deferred_ && hwnd_) {
        close_deferred_ = false;
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    }
}

void WinWebWindow::recreate_web_view() {
    set_fullscreen(false);  // the new web view shows no full-screen element
    close_web_view();
    backend_.forget_environment();
    state_ = WebViewState::creating;
    failure_.clear();
    scripts_added_ = 0;
    start_web_view();
}

void WinWebWindow::close_web_view() {
    close_notice_view();
    if (controller_) controller_->Close();
    web_view_.reset();
    controller_.reset();
    memory_low_ = false;  // a new web view starts at the normal target
}

void WinWebWindow::fit_web_view() {
    if (!controller_ || !hwnd_) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    controller_->put_Bounds(client);
    if (notice_controller_) notice_controller_->put_Bounds(client);
}

void WinWebWindow::focus_web_view() {
    if (notice_shown_ && notice_controller_)
        notice_controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    else if (controller_)
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

bool WinWebWindow::on_screen() const { return hwnd_ && IsWindowVisible(hwnd_) && !IsIconic(hwnd_); }

void WinWebWindow::show_web_views() {
    was_on_screen_ = on_screen();
    const BOOL drawn = was_on_screen_ ? TRUE : FALSE;
    if (notice_shown_) {
        if (notice_controller_) notice_controller_->put_IsVisible(drawn);
        if (controller_) controller_->put_IsVisible(FALSE);
    } else {
        if (notice_controller_) notice_controller_->put_IsVisible(FALSE);
        if (controller_) controller_->put_IsVisible(drawn);
    }
}

// Hidden to the tray, the page keeps running (it still delivers notifications) but the engine
// is asked to hold as little memory as it can; shown again, it gets its normal target back. A
// runtime without the memory target (before ICoreWebView2_19) just keeps its normal one.
void WinWebWindow::apply_memory_target() {
    const bool low = hwnd_ && !IsWindowVisible(hwnd_);
    if (!web_view_ || low == memory_low_) return;
    Com<ICoreWebView2_19> web_view19;
    if (FAILED(web_view_->QueryInterface(__uuidof(ICoreWebView2_19), reinterpret_cast<void**>(web_view19.put()))) ||
        !web_view19)
        return;
    if (SUCCEEDED(web_view19->put_MemoryUsageTargetLevel(low ? COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW
                                                             : COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL)))
        memory_low_ = low;
}

void WinWebWindow::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind))) kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    const bool page_lost = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
                           kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                           kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
    const std::string what = process_kind_name(kind);
    if (!page_lost) {
        // Frames, the GPU and utility processes: WebView2 starts them again by itself.
        util::write_diagnostic("网页引擎的进程意外结束，引擎将自行恢复：" + what);
        return;
    }
    set_fullscreen(false);  // whatever asked for the screen has gone with the page
    if (!web_view_) return;
    const bool browser_gone = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (process_failures_.failed() == ProcessFailureLimit::Action::show_notice) {
        // A page that keeps taking its process down is not reloaded in a loop.
        util::write_diagnostic("网页进程一分钟内多次意外结束，不再自动重新加载，显示提示页：" + what);
        std::weak_ptr<WinWebWindow> weak = weak_from_this();
        backend_.post([weak, browser_gone] {
            auto window = weak.lock();
            if (!window || !window->hwnd_) return;
            if (browser_gone) {
                // Nothing of the old environment answers: the notice gets a new one, and the
                // retry makes the web view anew.
                window->close_web_view();
                window->backend_.forget_environment();
            }
            window->show_process_failure_notice();
        });
        return;
    }
    if (browser_gone) {
        // Nothing of the old web view answers any more: it is made anew and loads the page again,
        // from the loop, since closing it here would take it away under the event it delivers.
        util::write_diagnostic("网页进程意外结束，正在重新创建网页视图并加载页面：" + what);
        std::weak_ptr<WinWebWindow> weak = weak_from_this();
        backend_.post([weak] {
            if (auto window = weak.lock(); window && window->hwnd_) window->recreate_web_view();
        });
        return;
    }
    if (const HRESULT hr = web_view_->Reload(); FAILED(hr))
        util::write_diagnostic("网页进程意外结束，页面无法重新加载，请重新启动程序：" + what + "，" + hresult_text(hr));
    else
        util::write_diagnostic("网页进程意外结束，已重新加载页面：" + what);
}

void WinWebWindow::show_process_failure_notice() {
    std::weak_ptr<WinWebWindow> weak = weak_from_this();
    auto shown = show_notice_page(process_failure_page_html(), [weak] {
        auto window = weak.lock();
        if (!window || !window->hwnd_) return;
        window->process_failures_.reset();
        (void)window->hide_notice_page();
        if (!window->web_view_) {
            window->recreate_web_view();
        } else if (const HRESULT hr = window->web_view_->Reload(); FAILED(hr)) {
            util::write_diagnostic("页面无法重新加载：" + hresult_text(hr));
        }
    });
    if (!shown) util::write_diagnostic("提示页无法显示：" + shown.error());
}

Result<> WinWebWindow::web_view_ready() const {
    if (auto ok = alive(); !ok) return ok;
    if (!web_view_) return std::unexpected("the window " + options_.label + " has no web view");
    return {};
}

Result<std::string> WinWebWindow::url() const {
    if (auto ok = web_view_ready(); !ok) return std::unexpected(ok.error());
    LPWSTR source = nullptr;
    if (const HRESULT hr = web_view_->get_Source(&source); FAILED(hr))
        return std::unexpected("the address of the window " + options_.label + " cannot be read (" + hresult_text(hr) + ")");
    std::string url = take_string(source);
    if (url.empty()) return std::unexpected("the window " + options_.label + " shows no page");
    return url;
}

Result<> WinWebWindow::navigate(const std::string& url) {
    if (auto ok = web_view_ready(); !ok) return ok;
    // The navigation hook hears of it from NavigationStarting, as of any other navigation.
    if (const HRESULT hr = web_view_->Navigate(os::widen(url).c_str()); FAILED(hr))
        return std::unexpected("the window " + options_.label + " cannot open " + url + " (" + hresult_text(hr) + ")");
    return {};
}

Result<> WinWebWindow::set_zoom(double zoom) {
    if (auto ok = web_view_ready(); !ok) return ok;
    if (!(zoom > 0)) return std::unexpected(std::string("a zoom factor must be above 0"));
    // Kept for a web view made anew, and set first so that the engine's change event for it
    // is not taken for the user's.
    const double before = std::exchange(zoom_, zoom);
    if (const HRESULT hr = controller_->put_ZoomFactor(zoom); FAILED(hr)) {
        zoom_ = before;
        return std::unexpected("the page's zoom cannot be set (" + hresult_text(hr) + ")");
    }
    return {};
}

Result<> WinWebWindow::reload() {
    if (auto ok = web_view_ready(); !ok) return ok;
    if (const HRESULT hr = web_view_->Reload(); FAILED(hr))
        return std::unexpected("the page cannot be reloaded (" + hresult_text(hr) + ")");
    return {};
}

void WinWebWindow::eval_in_page(const std::string& script) {
    if (!web_view_) return;
    auto done = ScriptDone::make([](HRESULT, LPCWSTR) { return S_OK; });
    web_view_->ExecuteScript(os::widen(script).c_str(), done.get());
}

}  // namespace mvn::webshell::win
