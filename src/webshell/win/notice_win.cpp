// The shell's notice page (the offline page): its text in a second web view of the window's
// own, made on first use, with no start-up scripts, no page channel and no way out but the
// retry address. The web page stays in its web view, hidden, and goes on loading behind it.
#include "os/wide_win.hpp"
#include "util/diagnostic.hpp"
#include "webshell/win/web_view_handlers_win.hpp"
#include "webshell/win/window_win.hpp"

namespace mvn::webshell::win {

namespace {

// NavigateToString loads its text as a data: address; nothing else may load in the notice view.
bool is_notice_text(const std::string& url) { return url.starts_with("data:") || url == "about:blank"; }

}  // namespace

Result<> WinWebWindow::show_notice_page(const std::string& html, std::function<void()> on_retry) {
    if (auto ok = alive(); !ok) return ok;
    notice_html_ = html;
    on_notice_retry_ = std::move(on_retry);
    notice_shown_ = true;
    if (notice_view_) {
        show_notice_text();
        return {};
    }
    if (!notice_creating_) start_notice_view();
    return {};  // shown once the view exists
}

Result<> WinWebWindow::hide_notice_page() {
    if (auto ok = alive(); !ok) return ok;
    if (!notice_shown_) return {};
    notice_shown_ = false;
    on_notice_retry_ = nullptr;
    show_web_views();
    if (hwnd_ && GetFocus() == hwnd_) focus_web_view();
    return {};
}

void WinWebWindow::start_notice_view() {
    notice_creating_ = true;
    std::weak_ptr<WinWebWindow> weak = weak_from_this();
    backend_.with_environment([weak](Result<ICoreWebView2Environment*> environment) {
        auto self = weak.lock();
        if (!self || !self->hwnd_) return;
        if (!environment) return self->notice_view_created(E_FAIL, nullptr);
        auto handler = ControllerCompleted::make([weak](HRESULT hr, ICoreWebView2Controller* controller) {
            if (auto window = weak.lock())
                window->notice_view_created(hr, controller);
            else if (SUCCEEDED(hr) && controller)
                controller->Close();
            return S_OK;
        });
        if (const HRESULT hr = (*environment)->CreateCoreWebView2Controller(self->hwnd_, handler.get()); FAILED(hr))
            self->notice_view_created(hr, nullptr);
    });
}

void WinWebWindow::notice_view_created(HRESULT hr, ICoreWebView2Controller* controller) {
    notice_creating_ = false;
    if (!hwnd_) {
        if (SUCCEEDED(hr) && controller) controller->Close();
        return;
    }
    Com<ICoreWebView2> view;
    if (SUCCEEDED(hr) && controller) hr = controller->get_CoreWebView2(view.put());
    if (FAILED(hr) || !controller || !view) {
        // The web page stays; the user sees WebView2's blank page until the next retry.
        util::write_diagnostic("离线页面无法显示：" + web_view_failure_text("the notice page's web view", FAILED(hr) ? hr : E_POINTER));
        if (SUCCEEDED(hr) && controller) controller->Close();
        return;
    }
    notice_controller_ = Com<ICoreWebView2Controller>::share(controller);
    notice_view_ = std::move(view);

    if (Com<ICoreWebView2Settings> settings; SUCCEEDED(notice_view_->get_Settings(settings.put())) && settings) {
        settings->put_IsWebMessageEnabled(FALSE);
        settings->put_AreHostObjectsAllowed(FALSE);
        settings->put_AreDevToolsEnabled(FALSE);
    }
    std::weak_ptr<WinWebWindow> weak = weak_from_this();
    EventRegistrationToken token{};
    auto navigation = NavigationStarting::make([weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        if (!args) return S_OK;
        LPWSTR uri = nullptr;
        const std::string url = SUCCEEDED(args->get_Uri(&uri)) ? take_string(uri) : std::string();
        if (is_notice_text(url)) return S_OK;
        args->put_Cancel(TRUE);
        auto self = weak.lock();
        if (!self || url != notice_retry_address) return S_OK;
        self->backend_.post([weak] {
            auto window = weak.lock();
            if (!window || !window->notice_shown_ || !window->on_notice_retry_) return;
            auto retry = window->on_notice_retry_;  // the retry may replace the text and the hook
            retry();
        });
        return S_OK;
    });
    notice_view_->add_NavigationStarting(navigation.get(), &token);
    auto new_window = NewWindowRequested::make([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (args) args->put_Handled(TRUE);  // the notice page opens nothing
        return S_OK;
    });
    notice_view_->add_NewWindowRequested(new_window.get(), &token);
    // Nor does it download anything, with or without the engine's dialog.
    if (Com<ICoreWebView2_4> notice4; SUCCEEDED(notice_view_->QueryInterface(__uuidof(ICoreWebView2_4),
                                                                             reinterpret_cast<void**>(notice4.put()))) &&
                                      notice4) {
        auto download = DownloadStarting::make([](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            if (args) {
                args->put_Handled(TRUE);
                args->put_Cancel(TRUE);
            }
            return S_OK;
        });
        notice4->add_DownloadStarting(download.get(), &token);
    }

    fit_web_view();
    if (notice_shown_) show_notice_text();
    else notice_controller_->put_IsVisible(FALSE);
}

void WinWebWindow::show_notice_text() {
    if (const HRESULT hr = notice_view_->NavigateToString(os::widen(notice_html_).c_str()); FAILED(hr)) {
        util::write_diagnostic("离线页面无法显示：" + web_view_failure_text("the notice page's text", hr));
        return;
    }
    show_web_views();
    if (hwnd_ && GetFocus() == hwnd_) focus_web_view();
}

void WinWebWindow::close_notice_view() {
    if (notice_controller_) notice_controller_->Close();
    notice_view_.reset();
    notice_controller_.reset();
    notice_shown_ = false;
    on_notice_retry_ = nullptr;
}

}  // namespace mvn::webshell::win
