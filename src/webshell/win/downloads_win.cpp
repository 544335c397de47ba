// Downloads on WebView2: the web view's DownloadStarting event brings every download (links,
// scripts, "Save link as" and "Save image as" of the context menu) to the window, which asks
// on_download: refused, the download is cancelled before anything is written; taken, the engine
// writes to the file the handler names, and the handler hears how it ended. The engine's own
// download dialog is kept closed either way.
#include <memory>
#include <utility>

#include "os/wide_win.hpp"
#include "util/diagnostic.hpp"
#include "webshell/win/web_view_handlers_win.hpp"
#include "webshell/win/window_win.hpp"

namespace mvn::webshell::win {

namespace {

std::string interrupt_text(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    switch (reason) {
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_ACCESS_DENIED:
        return "the file cannot be written (access denied)";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE:
        return "the disk is full";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NAME_TOO_LONG:
        return "the file name is too long";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_MALICIOUS:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_BLOCKED_BY_POLICY:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_SECURITY_CHECK_FAILED:
        return "the file was blocked by a security check";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_TIMEOUT:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_SERVER_DOWN:
        return "the network connection failed";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED:
        return "the download was cancelled";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN:
        return "the program was closing";
    default:
        return "the download was interrupted (reason " + std::to_string(static_cast<int>(reason)) + ")";
    }
}

// The file name of the engine's own choice of path (from the response or the link).
std::string file_name_of(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

// One taken download, until it ends.
struct Tracked {
    std::shared_ptr<DownloadHandler> handler;
    EventRegistrationToken token{};
};

}  // namespace

Result<> WinWebWindow::attach_download_hook() {
    Com<ICoreWebView2_4> web_view4;
    if (FAILED(web_view_->QueryInterface(__uuidof(ICoreWebView2_4), reinterpret_cast<void**>(web_view4.put()))) ||
        !web_view4) {
        // A runtime before 92 has no download event: its downloads cannot be checked or named.
        util::write_diagnostic("此 WebView2 运行时版本过旧，下载不经检查，请更新 WebView2 运行时：" +
                               std::string("ICoreWebView2_4 is not available"));
        return {};
    }
    std::weak_ptr<WinWebWindow> weak = weak_from_this();
    auto starting = DownloadStarting::make([weak](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
        if (!args) return S_OK;
        if (auto self = weak.lock())
            self->download_starting(args);
        else
            args->put_Cancel(TRUE);
        return S_OK;
    });
    EventRegistrationToken token{};
    if (const HRESULT hr = web_view4->add_DownloadStarting(starting.get(), &token); FAILED(hr))
        return std::unexpected(web_view_failure_text("the web view's download hook", hr));
    return {};
}

void WinWebWindow::download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
    args->put_Handled(TRUE);  // the engine's dialog stays closed, whatever is decided

    Com<ICoreWebView2DownloadOperation> operation;
    std::string url;
    if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation)
        if (LPWSTR uri = nullptr; SUCCEEDED(operation->get_Uri(&uri))) url = take_string(uri);
    std::shared_ptr<DownloadHandler> handler;
    if (operation && !url.empty() && options_.on_download) {
        auto keep = shared_from_this();
        handler = options_.on_download(url);
    }
    if (!handler) {
        args->put_Cancel(TRUE);
        return;
    }

    // The handler hears of the end from the loop: it may show a notification, which is no work
    // for inside the engine's event.
    std::weak_ptr<WinWebWindow> weak = weak_from_this();
    auto end = [weak, handler](Result<> outcome) {
        if (auto self = weak.lock())
            self->backend_.post([handler, outcome = std::move(outcome)] { handler->finished(outcome); });
        else
            handler->finished(outcome);  // the window and its loop are going
    };
    auto refuse = [&](std::string error) {
        args->put_Cancel(TRUE);
        end(std::unexpected(std::move(error)));
    };
    std::string suggested;
    if (LPWSTR path = nullptr; SUCCEEDED(args->get_ResultFilePath(&path))) suggested = file_name_of(take_string(path));
    auto destination = handler->destination(suggested);
    if (!destination) return refuse(destination.error());
    if (const HRESULT hr = args->put_ResultFilePath(os::widen(*destination).c_str()); FAILED(hr))
        return refuse("the web view did not take the file name (" + hresult_text(hr) + ")");

    auto tracked = std::make_shared<Tracked>();
    tracked->handler = handler;
    auto state = DownloadStateChanged::make([tracked, end](ICoreWebView2DownloadOperation* sender, IUnknown*) {
        COREWEBVIEW2_DOWNLOAD_STATE now = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
        if (!sender || !tracked->handler || FAILED(sender->get_State(&now)) ||
            now == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
            return S_OK;
        // Each download ends once.
        tracked->handler.reset();
        sender->remove_StateChanged(tracked->token);
        if (now == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
            end({});
        } else {
            COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
            sender->get_InterruptReason(&reason);
            end(std::unexpected(interrupt_text(reason)));
        }
        return S_OK;
    });
    if (const HRESULT hr = operation->add_StateChanged(state.get(), &tracked->token); FAILED(hr))
        return refuse("the download's progress cannot be followed (" + hresult_text(hr) + ")");
}

}  // namespace mvn::webshell::win
