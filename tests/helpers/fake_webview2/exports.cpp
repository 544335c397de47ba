// The two functions a host finds in WebView2Loader.dll with GetProcAddress. Creation checks
// what the real loader checks (a handler, a single-threaded COM apartment on the calling
// thread) and completes later on that thread, which the engine's objects belong to from then on.
#include "com.hpp"
#include "fake.hpp"

using namespace mvn::fake_webview2;

namespace {

// Maps the result of CoGetApartmentType to the name written in the log. A failed query, as on a
// thread that never initialized COM, gives "none", and any apartment type other than the three
// listed gives "other".
const char* apartment_name(HRESULT hr, APTTYPE type) {
    if (FAILED(hr)) return "none";
    switch (type) {
        case APTTYPE_STA: return "sta";
        case APTTYPE_MAINSTA: return "main-sta";
        case APTTYPE_MTA: return "mta";
        default: return "other";
    }
}

// What the host's options say, read as the loader reads them; null for none.
Json options_of(ICoreWebView2EnvironmentOptions* options) {
    // Null options are logged as JSON null. Otherwise each of the three string getters is read
    // through the lambda's member-function pointer: a getter that fails gives null for that key,
    // and a string it returns is copied into the JSON before CoTaskMemFree releases it.
    if (!options) return nullptr;
    auto read = [](HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*),
                   ICoreWebView2EnvironmentOptions* from) -> Json {
        LPWSTR value = nullptr;
        if (FAILED((from->*get)(&value))) return nullptr;
        Json read_text = text(value);
        CoTaskMemFree(value);
        return read_text;
    };
    // singleSignOn is null in the log when the getter fails, and otherwise true or false.
    BOOL single_sign_on = FALSE;
    return {{"additionalBrowserArguments", read(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, options)},
            {"language", read(&ICoreWebView2EnvironmentOptions::get_Language, options)},
            {"targetCompatibleBrowserVersion",
             read(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion, options)},
            {"singleSignOn", SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on))
                                 ? Json(single_sign_on != FALSE) : Json(nullptr)}};
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    // The apartment is queried before anything is recorded, so the log line shows it even for
    // calls that are refused below.
    const HRESULT apartment = CoGetApartmentType(&type, &qualifier);
    // Every call is recorded before any check, so refused calls also appear in the log.
    record({{"call", "CreateCoreWebView2EnvironmentWithOptions"}, {"browserFolder", text(browser_folder)},
            {"userDataFolder", text(user_data_folder)}, {"options", options_of(options)},
            {"apartment", apartment_name(apartment, type)}});
    // The checks run in a fixed order: handler, thread, COM apartment, then the "runtime" stage.
    // Each failure returns at once, and the handler is never called.
    if (!handler) return E_POINTER;
    if (!on_engine_thread()) return wrong_thread("CreateCoreWebView2EnvironmentWithOptions");
    // Only a single-threaded apartment (plain or main) passes. A multithreaded one is refused with
    // RPC_E_CHANGED_MODE.
    if (FAILED(apartment)) return CO_E_NOTINITIALIZED;
    if (type != APTTYPE_STA && type != APTTYPE_MAINSTA) return RPC_E_CHANGED_MODE;
    // A "runtime" failure returns synchronously, as it does when no runtime is installed. The
    // handler never hears of it.
    if (const HRESULT failure = failure_for("runtime"); FAILED(failure)) return failure;
    // The control window is started on this thread before the thread becomes the engine thread.
    // Posted completions then run on the same thread that the engine's objects are bound to.
    if (const HRESULT started = start_control_window(); FAILED(started)) return started;
    set_engine_thread();
    watch_opener();

    // The host's handler is kept in a Ref that the posted task captures, so the task can still
    // reach it after this call has returned.
    auto done = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
    // An "environment" failure is not returned here. The call reports S_OK, and the handler later
    // receives the code with a null environment, from the loop and marked as running.
    if (const HRESULT failure = failure_for("environment"); FAILED(failure)) {
        post([done, failure] {
            InHandler scope("EnvironmentCompleted", nullptr);
            done->Invoke(failure, nullptr);
        });
        return S_OK;
    }
    post([done] {
        // The environment is made only when the task runs, on the control window's thread, and
        // adopt takes the single reference that new_environment hands out.
        auto environment = Ref<ICoreWebView2Environment>::adopt(new_environment());
        record({{"event", "EnvironmentCreated"}});
        InHandler scope("EnvironmentCompleted", nullptr);
        done->Invoke(S_OK, environment.get());
    });
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE GetAvailableCoreWebView2BrowserVersionString(
    PCWSTR browser_folder, LPWSTR* version) {
    record({{"call", "GetAvailableCoreWebView2BrowserVersionString"}, {"browserFolder", text(browser_folder)}});
    // A null out pointer is the only case that leaves *version untouched. Every other path first
    // sets it to null, so a failure never leaves a stale pointer behind.
    if (!version) return E_POINTER;
    *version = nullptr;
    if (const HRESULT failure = failure_for("runtime"); FAILED(failure)) return failure;
    *version = co_string("120.0.0.0 (fake)");
    // co_string returns null when the allocation fails, and that is reported as E_OUTOFMEMORY.
    return *version ? S_OK : E_OUTOFMEMORY;
}

// Both stay in step with the host's declarations of the two exports.
static_assert(std::is_same_v<decltype(&CreateCoreWebView2EnvironmentWithOptions),
                             mvn::webview2::CreateEnvironmentWithOptions>);
static_assert(std::is_same_v<decltype(&GetAvailableCoreWebView2BrowserVersionString),
                             mvn::webview2::GetAvailableBrowserVersionString>);
