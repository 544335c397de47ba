// The options of the shared WebView2 environment, chosen for one long-lived page and the same
// as the GTK backend's: no WebGL, and no back/forward cache (the app is a single page that does
// not go back to another, so cached pages would only hold memory). Everything else is the
// engine's default: the user's own language, no single sign-on with the Windows account.
#include <algorithm>
#include <string>

#include "util/callback_edge.hpp"
#include "webshell/engine_settings.hpp"
#include "webshell/win/com_object_win.hpp"

namespace mvn::webshell::win {

namespace {

constexpr wchar_t browser_arguments[] = L"--disable-webgl --disable-features=BackForwardCache";
// Any runtime from the first stable one on: the shell calls nothing newer, and asks for later
// interfaces only where it can do without them.
constexpr wchar_t oldest_runtime[] = L"86.0.616.0";

// The shell's own arguments and the organisation's: no graphics processor, its proxy.
std::wstring arguments_with(const EngineSettings& settings) {
    std::string extra;
    if (!settings.hardware_acceleration) extra += " --disable-gpu";
    if (!settings.proxy_server.empty()) {
        extra += " --proxy-server=" + settings.proxy_server;
        std::string bypass;
        for (const auto& host : settings.proxy_bypass) bypass += (bypass.empty() ? "" : ";") + host;
        if (!bypass.empty()) extra += " --proxy-bypass-list=" + bypass;
    }
    return browser_arguments + std::wstring(extra.begin(), extra.end());  // ASCII: checked when read
}

// A copy the engine frees with CoTaskMemFree, as its [out] strings are.
HRESULT out_string(LPWSTR* out, const std::wstring& text) {
    if (!out) return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
}

// Takes a text the engine hands in; a copy that cannot be made is refused, not thrown at it.
HRESULT put_string(std::wstring& into, LPCWSTR value) {
    return util::at_callback_edge("WebView2 environment options", E_OUTOFMEMORY, [&] {
        into = value ? value : L"";
        return S_OK;
    });
}

class EnvironmentOptions final : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions> {
public:
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return out_string(value, arguments_);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return put_string(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return out_string(value, language_); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        return put_string(language_, value);
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return out_string(value, target_version_);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return put_string(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

private:
    std::wstring arguments_ = arguments_with(engine_settings());
    std::wstring language_;  // empty: the user's display language
    std::wstring target_version_ = oldest_runtime;
    BOOL single_sign_on_ = FALSE;
};

}  // namespace

Com<ICoreWebView2EnvironmentOptions> environment_options() { return EnvironmentOptions::make(); }

}  // namespace mvn::webshell::win
