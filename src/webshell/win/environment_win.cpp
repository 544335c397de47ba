// The WebView2 environment every window shares: WebView2Loader.dll from the program's own folder
// (by its full path, never the search path, so no other folder can plant one), its browser data
// kept per user under the local application data folder and the application identifier, so
// the web app's sign-in survives a restart. A data folder still in use by an ending browser is
// asked for again for a few seconds.
#include <shlobj.h>

#include "os/system_error.hpp"
#include "os/wide_win.hpp"
#include "webshell/start_advice.hpp"
#include "webshell/start_trace.hpp"
#include "webshell/win/com_handler_win.hpp"

namespace mvn::webshell::win {

namespace {

Result<std::filesystem::path> user_data_folder(const std::string& identifier) {
    PWSTR folder = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    if (FAILED(hr) || !folder) {
        CoTaskMemFree(folder);
        return std::unexpected("the local application data folder is unknown (" + hresult_text(hr) + ")");
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path / os::widen(identifier);
}

}  // namespace

void WinBackend::with_environment(EnvironmentReady ready) {
    if (environment_) return ready(environment_.get());
    environment_waiters_.push_back(std::move(ready));
    if (environment_pending_) return;
    environment_pending_ = true;
    environment_first_try_ = std::chrono::steady_clock::now();
    make_environment();
}

void WinBackend::make_environment() {
    if (!loader_) {
        auto path = loader_path();
        if (!path) return environment_done(std::unexpected("the program's folder is unknown: " + path.error()));
        loader_ = LoadLibraryW(path->c_str());
        if (!loader_)
            return environment_done(std::unexpected(
                "WebView2Loader.dll, which the program needs to show its window, is missing or damaged; "
                "reinstalling Murmelvane restores it (" + os::narrow(path->native()) + ": " +
                os::last_system_error_text() + ")"));
    }
    auto create = reinterpret_cast<webview2::CreateEnvironmentWithOptions>(
        reinterpret_cast<void*>(GetProcAddress(loader_, webview2::create_environment_export)));
    if (!create)
        return environment_done(std::unexpected(
            "WebView2Loader.dll beside the program is not a WebView2 loader; reinstalling Murmelvane restores it (" +
            os::last_system_error_text() + ")"));
    auto folder = user_data_folder(identifier_);
    if (!folder) return environment_done(std::unexpected(folder.error()));

    // Whether this attempt has been answered: a create that fails after it called the handler
    // must not answer twice.
    auto answered = std::make_shared<bool>(false);
    auto handler = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                           ICoreWebView2Environment*>::make([this, answered](HRESULT hr, ICoreWebView2Environment* made) {
        *answered = true;
        if (FAILED(hr) || !made)
            environment_failed(FAILED(hr) ? hr : E_POINTER);
        else
            environment_done(made);
        return S_OK;
    });
    if (const HRESULT hr = create(nullptr, folder->c_str(), environment_options().get(), handler.get());
        FAILED(hr) && !*answered)
        environment_failed(hr);
}

void WinBackend::environment_failed(HRESULT hr) {
    // Browser processes of an earlier run (right after an update, while they still end) hold the
    // data folder for a moment: it is asked for again for a few seconds before that counts.
    constexpr auto in_use_retry_for = std::chrono::seconds(5);
    constexpr auto in_use_pause = std::chrono::milliseconds(250);
    if (hr == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) &&
        std::chrono::steady_clock::now() - environment_first_try_ < in_use_retry_for &&
        post_after(in_use_pause, [this] { make_environment(); }))
        return;
    if (auto advice = runtime_advice(hr); !advice.empty()) set_start_advice(std::move(advice));
    environment_done(std::unexpected(web_view_failure_text("the web view environment", hr)));
}

void WinBackend::environment_done(Result<ICoreWebView2Environment*> outcome) {
    environment_pending_ = false;
    if (outcome) {
        environment_ = Com<ICoreWebView2Environment>::share(*outcome);
        trace_start_step("web view environment made");
    }
    // Each waiter hears once; a failure is not kept, so a later window tries again.
    auto waiters = std::move(environment_waiters_);
    environment_waiters_.clear();
    for (auto& ready : waiters) ready(outcome);
}

}  // namespace mvn::webshell::win
