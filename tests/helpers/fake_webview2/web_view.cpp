// The fake engine's environment, controller, web view and event arguments. The "page" is a
// blank child window of the host's window that shows the address it is on; nothing runs in it.
// Every call the host makes is recorded; completions and events arrive later on the host's
// thread, each from the loop on its own, as the real engine delivers them.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <shlobj.h>

#include "com.hpp"
#include "fake.hpp"
#include "os/wide_win.hpp"

namespace mvn::fake_webview2 {

namespace {

// Writes a log line flagged "unsupported", so a test can see that the host called something the
// fake does not play. The caller gets E_NOTIMPL.
HRESULT unsupported(const char* method) {
    record({{"call", method}, {"unsupported", true}});
    return E_NOTIMPL;
}

// A null out pointer gives E_POINTER; otherwise the value is copied. Callers that pass a bool for
// a BOOL out name T explicitly, such as out_value<BOOL>, because deduction from the two arguments
// would conflict.
template <class T>
HRESULT out_value(T* out, T value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// The string is copied with co_string, so the receiver frees it with CoTaskMemFree. If that
// allocation fails, *out is null and the result is E_OUTOFMEMORY.
HRESULT out_string(LPWSTR* out, std::string_view value) {
    if (!out) return E_POINTER;
    *out = co_string(value);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The handlers added for one event, in the order added.
template <class Handler>
class Handlers {
public:
    // The call is recorded before the null checks, so a faulty add still shows in the log. The
    // token comes from next_token_, which counts from 1 and is shared by every Handlers of the
    // same handler type. Two events of one type therefore never hand out the same value.
    HRESULT add(const char* event, Handler* handler, EventRegistrationToken* token) {
        record({{"call", std::string("add_") + event}});
        if (!handler || !token) return E_POINTER;
        token->value = ++next_token_;
        list_.emplace_back(token->value, Ref<Handler>::share(handler));
        return S_OK;
    }
    // Only the entry with this token is removed. An unknown or already removed token is not an
    // error and still returns S_OK.
    HRESULT remove(const char* event, EventRegistrationToken token) {
        record({{"call", std::string("remove_") + event}});
        std::erase_if(list_, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }
    // Calls the handlers added when the event started, in order, each marked as running.
    template <class... Args>
    void invoke(const char* event, const void* source, Args... args) const {
        // The snapshot is taken once, before the first handler runs. A handler added during the
        // event is not called until the next one, and a handler removed during it is still called
        // this time. Each call gets its own InHandler scope.
        for (const auto& handler : snapshot()) {
            InHandler scope(event, source);
            handler->Invoke(args...);
        }
    }

private:
    // A copy, so that a handler may add or remove handlers while the event runs.
    std::vector<Ref<Handler>> snapshot() const {
        // Copies only the handler Refs, in the order they were added; the tokens are dropped.
        std::vector<Ref<Handler>> out;
        for (const auto& entry : list_) out.push_back(entry.second);
        return out;
    }

    // inline static, so all instances for one handler type share the one counter.
    inline static INT64 next_token_ = 0;
    std::vector<std::pair<INT64, Ref<Handler>>> list_;
};

// A deferral whose Complete runs the stored continuation once. Event arguments use it to put off
// the decision that follows their event.
class Deferral final : public ComObject<ICoreWebView2Deferral> {
public:
    explicit Deferral(std::function<void()> on_complete) : on_complete_(std::move(on_complete)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        MVN_FAKE_ENGINE_THREAD();
        // A second Complete finds the function empty and gets ERROR_INVALID_STATE.
        if (!on_complete_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        // exchange empties the member before the continuation runs. A Complete reached again from
        // inside that continuation therefore takes the ERROR_INVALID_STATE path instead of running
        // it twice.
        std::exchange(on_complete_, nullptr)();
        return S_OK;
    }

private:
    std::function<void()> on_complete_;
};

// ---- settings ---------------------------------------------------------------------------------

class Settings final : public ComObject<ICoreWebView2Settings3, ICoreWebView2Settings2, ICoreWebView2Settings> {
public:
    // These accessors read the same values_ slots that the host's put_ calls write. The constants
    // at the private section must stay equal to the indices given in the macro list below.
    bool web_messages_enabled() const { return values_[web_message] != FALSE; }
    bool error_page_enabled() const { return values_[error_page] != FALSE; }
    bool zoom_control_enabled() const { return values_[zoom_control] != FALSE; }
    bool browser_keys_enabled() const { return values_[browser_keys] != FALSE; }

// Expands to a get_/put_ pair for one BOOL setting stored at values_[index]. Both halves check the
// engine thread, and only the put is recorded.
#define MVN_FAKE_SETTING(name, index)                              \
    HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {   \
        MVN_FAKE_ENGINE_THREAD();                                  \
        return out_value(value, values_[index]);                   \
    }                                                              \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {    \
        MVN_FAKE_ENGINE_THREAD();                                  \
        return put(#name, index, value);                           \
    }
    // Indices 0 to 9 each name one slot of values_[10]. A new setting needs a new index and a
    // larger array, and web_message, zoom_control, error_page and browser_keys must keep pointing
    // at their settings.
    MVN_FAKE_SETTING(IsScriptEnabled, 0)
    MVN_FAKE_SETTING(IsWebMessageEnabled, 1)
    MVN_FAKE_SETTING(AreDefaultScriptDialogsEnabled, 2)
    MVN_FAKE_SETTING(IsStatusBarEnabled, 3)
    MVN_FAKE_SETTING(AreDevToolsEnabled, 4)
    MVN_FAKE_SETTING(AreDefaultContextMenusEnabled, 5)
    MVN_FAKE_SETTING(AreHostObjectsAllowed, 6)
    MVN_FAKE_SETTING(IsZoomControlEnabled, 7)
    MVN_FAKE_SETTING(IsBuiltInErrorPageEnabled, 8)
    MVN_FAKE_SETTING(AreBrowserAcceleratorKeysEnabled, 9)
#undef MVN_FAKE_SETTING
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(value, user_agent_);
    }
    // A null or empty user agent leaves the current one in place. The call still returns S_OK and
    // is recorded with the value given.
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "Settings.put_UserAgent"}, {"value", text(value)}});
        if (value && *value) user_agent_ = text(value);
        return S_OK;
    }

private:
    // These are the same indices as IsWebMessageEnabled (1), IsZoomControlEnabled (7),
    // IsBuiltInErrorPageEnabled (8) and AreBrowserAcceleratorKeysEnabled (9) in the macro list.
    static constexpr int web_message = 1, zoom_control = 7, error_page = 8, browser_keys = 9;
    std::string user_agent_ = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120.0.0.0 (fake)";
    // Records the setting's name and the value as a bool, then stores the BOOL as given.
    HRESULT put(const char* name, int index, BOOL value) {
        record({{"call", std::string("Settings.put_") + name}, {"value", value != FALSE}});
        values_[index] = value;
        return S_OK;
    }
    // All ten settings start on. A test that expects a setting off depends on the host's put_
    // call.
    BOOL values_[10] = {TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};  // the engine's defaults
};

// ---- event arguments --------------------------------------------------------------------------

class NavigationStartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
public:
    // Built for each NavigationStarting. navigation_starting reads cancelled() once all handlers
    // have run, so the last put_Cancel of any handler decides.
    NavigationStartingArgs(std::string uri, bool user_initiated, UINT64 id)
        : uri_(std::move(uri)), user_initiated_(user_initiated), id_(id) {}
    bool cancelled() const { return cancel_ != FALSE; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { MVN_FAKE_ENGINE_THREAD(); return out_string(uri, uri_); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<BOOL>(value, user_initiated_);
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
        MVN_FAKE_ENGINE_THREAD();
        // The fake has no redirects, so every navigation reports FALSE here.
        return out_value<BOOL>(value, FALSE);
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("NavigationStarting.get_RequestHeaders");
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(value, cancel_);
    }
    // Each call is recorded with the navigation's address, and a later call overrides an earlier
    // one.
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "NavigationStarting.put_Cancel"}, {"uri", uri_}, {"value", cancel != FALSE}});
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(id, id_);
    }

private:
    std::string uri_;
    bool user_initiated_;
    UINT64 id_;
    BOOL cancel_ = FALSE;
};

class NavigationCompletedArgs final : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
public:
    // success and status are chosen in navigation_starting, before ContentLoading. A held load
    // keeps those values until it is released.
    NavigationCompletedArgs(COREWEBVIEW2_WEB_ERROR_STATUS status, bool success, UINT64 id)
        : status_(status), success_(success), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<BOOL>(value, success_);
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(status, status_);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(id, id_);
    }

private:
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
    bool success_;
    UINT64 id_;
};

class WebMessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    WebMessageArgs(std::string source, std::string json) : source_(std::move(source)), json_(std::move(json)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(source, source_);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(json, json_);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        MVN_FAKE_ENGINE_THREAD();
        if (!text) return E_POINTER;
        *text = nullptr;
        // The JSON is parsed without exceptions. Text that does not parse, or that is not a JSON
        // string, gives E_INVALIDARG with *text left null. For example, a json_ of "\"hi\"" yields
        // hi, while {} or 42 is refused.
        const Json value = Json::parse(json_, nullptr, false);
        if (value.is_discarded() || !value.is_string()) return E_INVALIDARG;
        return out_string(text, value.get<std::string>());
    }

private:
    std::string source_;
    std::string json_;
};

// on_decided is the continuation that records the outcome. request_new_window calls it right after
// the handlers unless one took a deferral, in which case each deferral's Complete calls it.
class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    NewWindowArgs(std::string uri, std::function<void(const NewWindowArgs&)> on_decided)
        : uri_(std::move(uri)), on_decided_(std::move(on_decided)) {}
    const std::string& uri() const { return uri_; }
    bool handled() const { return handled_ != FALSE; }
    bool has_new_window() const { return static_cast<bool>(new_window_); }
    bool deferred() const { return deferred_; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { MVN_FAKE_ENGINE_THREAD(); return out_string(uri, uri_); }
    // A null window clears any window set before, so has_new_window() turns false again.
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "NewWindowRequested.put_NewWindow"}, {"uri", uri_}, {"value", window != nullptr}});
        new_window_ = Ref<ICoreWebView2>::share(window);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(window, new_window_.give());
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "NewWindowRequested.put_Handled"}, {"uri", uri_}, {"value", handled != FALSE}});
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(handled, handled_);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<BOOL>(value, TRUE);
    }
    // Sets deferred_ so that the event's task leaves the decision to the deferral. The deferral
    // captures a Ref to these arguments, and each call hands out a new deferral whose Complete
    // runs on_decided once.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "NewWindowRequested.GetDeferral"}});
        if (!deferral) return E_POINTER;
        deferred_ = true;
        Ref<NewWindowArgs> self = Ref<NewWindowArgs>::share(this);
        *deferral = make<Deferral>([self] { self->on_decided_(*self); }).give();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("NewWindowRequested.get_WindowFeatures");
    }

private:
    std::string uri_;
    std::function<void(const NewWindowArgs&)> on_decided_;
    BOOL handled_ = FALSE;
    Ref<ICoreWebView2> new_window_;
    bool deferred_ = false;
};

// Works like NewWindowArgs. The state the handlers leave, or set before a deferral completes, is
// what on_decided records.
class PermissionArgs final : public ComObject<ICoreWebView2PermissionRequestedEventArgs> {
public:
    PermissionArgs(std::string uri, COREWEBVIEW2_PERMISSION_KIND kind, std::function<void(const PermissionArgs&)> on_decided)
        : uri_(std::move(uri)), kind_(kind), on_decided_(std::move(on_decided)) {}
    const std::string& uri() const { return uri_; }
    COREWEBVIEW2_PERMISSION_KIND kind() const { return kind_; }
    COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }
    bool deferred() const { return deferred_; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { MVN_FAKE_ENGINE_THREAD(); return out_string(uri, uri_); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(kind, kind_);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<BOOL>(value, TRUE);
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(state, state_);
    }
    // The state is recorded as its integer value, and the last one set is what gets recorded at
    // decision time.
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "PermissionRequested.put_State"}, {"uri", uri_}, {"value", int(state)}});
        state_ = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "PermissionRequested.GetDeferral"}});
        if (!deferral) return E_POINTER;
        deferred_ = true;
        Ref<PermissionArgs> self = Ref<PermissionArgs>::share(this);
        *deferral = make<Deferral>([self] { self->on_decided_(*self); }).give();
        return S_OK;
    }

private:
    std::string uri_;
    COREWEBVIEW2_PERMISSION_KIND kind_;
    std::function<void(const PermissionArgs&)> on_decided_;
    COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    bool deferred_ = false;
};

// error_page is true for every load that did not succeed, including failures while the built-in
// error page is off.
class ContentLoadingArgs final : public ComObject<ICoreWebView2ContentLoadingEventArgs> {
public:
    ContentLoadingArgs(bool error_page, UINT64 id) : error_page_(error_page), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<BOOL>(value, error_page_);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(id, id_);
    }

private:
    bool error_page_;
    UINT64 id_;
};

class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(kind, kind_);
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// The host can mark the key handled. press_key reads handled() after the handlers return to decide
// whether the page and the browser's own keys see it.
class AcceleratorKeyArgs final : public ComObject<ICoreWebView2AcceleratorKeyPressedEventArgs> {
public:
    AcceleratorKeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtual_key) : kind_(kind), virtual_key_(virtual_key) {}
    bool handled() const { return handled_ != FALSE; }

    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(kind, kind_);
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(key, virtual_key_);
    }
    // A plain key-up gets a fixed lParam different from the value 1 that every other kind gets.
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<INT>(lparam, kind_ == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP ? INT(0xC0000001) : 1);
    }
    HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override {
        MVN_FAKE_ENGINE_THREAD();
        const bool up = kind_ == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP || kind_ == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
        // Fields in order: repeat count 1, the scan code that MapVirtualKeyW gives for the key,
        // not extended, menu key not down, then was-down and released, both TRUE only for key-up
        // and system-key-up.
        return out_value(status, COREWEBVIEW2_PHYSICAL_KEY_STATUS{1, MapVirtualKeyW(virtual_key_, MAPVK_VK_TO_VSC), FALSE,
                                                                  FALSE, up ? TRUE : FALSE, up ? TRUE : FALSE});
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(handled, handled_);
    }
    // Not recorded. press_key logs the final handled state in its AcceleratorKeyPressed line
    // instead.
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        MVN_FAKE_ENGINE_THREAD();
        handled_ = handled;
        return S_OK;
    }

private:
    COREWEBVIEW2_KEY_EVENT_KIND kind_;
    UINT virtual_key_;
    BOOL handled_ = FALSE;
};

// A key with the modifiers held, as a test plays it.
struct Chord {
    // Sent by a test's "key" command. ctrl, shift and alt also drive HeldModifiers while the
    // host's handler runs.
    UINT key = 0;
    bool ctrl = false, shift = false, alt = false;
};

// What the browser itself does with a key nobody handled, while its browser keys are on.
std::string browser_action(const Chord& c) {
    // Ctrl counts only without Alt, so Ctrl+Alt+R gives "". F5, F3 and F7 act with any modifiers.
    // An empty result means the browser does nothing with the key.
    const bool ctrl = c.ctrl && !c.alt;
    switch (c.key) {
    case VK_F5: return "reload";
    case 'R': return ctrl ? "reload" : "";
    case VK_OEM_PLUS: case VK_ADD: return ctrl ? "zoom-in" : "";
    case VK_OEM_MINUS: case VK_SUBTRACT: return ctrl ? "zoom-out" : "";
    case '0': case VK_NUMPAD0: return ctrl ? "zoom-reset" : "";
    case 'P': return ctrl ? "print" : "";
    case 'S': return ctrl ? "save-page" : "";
    case 'N': return ctrl ? "new-window" : "";
    case 'F': return ctrl ? "find" : "";
    case VK_F3: return "find";
    case VK_F7: return "caret-browsing";
    default: return "";
    }
}

// The engine's own zoom levels (Chromium's), for its keys and Ctrl+wheel.
double engine_zoom_after(double level, int direction) {
    // Ascending preset levels. Each search uses a tolerance of 0.001, so a level held as a double
    // close to a preset, such as 1.0/3, counts as that preset.
    static constexpr double presets[] = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                                         1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0, 5.0};
    // Direction 0 resets to 1.0 wherever the level is.
    if (direction == 0) return 1.0;
    // Zooming in gives the first preset above the level: from 1.0 that is 1.1, from 1.05 it is
    // also 1.1. At 5.0 or above, the result stays 5.0.
    if (direction > 0) {
        for (double p : presets)
            if (p > level + 0.001) return p;
        return presets[std::size(presets) - 1];
    }
    // Zooming out gives the last preset below the level: from 1.0 that is 0.9. At 0.25 or below,
    // the result stays 0.25.
    for (auto it = std::rbegin(presets); it != std::rend(presets); ++it)
        if (*it < level - 0.001) return *it;
    return presets[0];
}

// Holds the modifiers of a played key in the thread's keyboard state while the host's handler
// runs (where the host reads them with GetKeyState), and puts the state back after.
class HeldModifiers {
public:
    // Copies the current keyboard state of the thread, then sets or clears the generic and left
    // Ctrl, Shift and Alt bytes to match the chord. A modifier the chord leaves out reads as up,
    // even if it is physically held.
    explicit HeldModifiers(const Chord& c) {
        GetKeyboardState(saved_);
        BYTE state[256];
        std::copy(std::begin(saved_), std::end(saved_), std::begin(state));
        const auto hold = [&](bool down, std::initializer_list<int> keys) {
            for (int k : keys) state[k] = down ? 0x80 : 0;
        };
        hold(c.ctrl, {VK_CONTROL, VK_LCONTROL});
        hold(c.shift, {VK_SHIFT, VK_LSHIFT});
        hold(c.alt, {VK_MENU, VK_LMENU});
        SetKeyboardState(state);
    }
    // Restores the whole saved state, including keys other than the modifiers.
    ~HeldModifiers() { SetKeyboardState(saved_); }
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;

private:
    BYTE saved_[256]{};
};

// ---- downloads --------------------------------------------------------------------------------

// The user's download folder, where the engine saves a download the host leaves alone.
std::string default_download_folder() {
    // If the known-folder lookup fails, the fixed public Downloads path is used. CoTaskMemFree is
    // called either way; a null pointer is a no-op for it.
    PWSTR folder = nullptr;
    std::string path = "C:\\users\\Public\\Downloads";
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)) && folder) path = text(folder);
    CoTaskMemFree(folder);
    return path;
}

// A download as the engine runs it: in progress until it completes or is interrupted (by the
// test, or cancelled by the host); each change of state and of the bytes received is an event
// of its own. The engine writes the bytes to ResultFilePath.
class DownloadOperation final : public ComObject<ICoreWebView2DownloadOperation> {
public:
    // Starts in progress with nothing received. The path is set by run_download once the host has
    // decided, and stays empty if the download is cancelled at the start.
    DownloadOperation(std::string uri, std::string content) : uri_(std::move(uri)), content_(std::move(content)) {}

    bool in_progress() const { return state_ == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS; }
    const std::string& content() const { return content_; }
    void set_path(std::string path) { path_ = std::move(path); }

    // Writes the content from byte `from` to `to` into the file (a new file at 0).
    bool write(std::size_t from, std::size_t to) {
        // A write from byte 0 creates or truncates the file. Any later write appends to a file
        // that must already exist, so a missing file fails the second part. No sharing is allowed
        // while the handle is open.
        HANDLE file = CreateFileW(os::widen(path_).c_str(), from == 0 ? GENERIC_WRITE : FILE_APPEND_DATA, 0, nullptr,
                                  from == 0 ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        const bool ok = WriteFile(file, content_.data() + from, DWORD(to - from), &written, nullptr) && written == to - from;
        CloseHandle(file);
        // received_ becomes the end offset, and a BytesReceivedChanged event is queued whatever
        // the write's result. The return value alone tells run_download whether to interrupt.
        received_ = INT64(to);
        Ref<DownloadOperation> self = Ref<DownloadOperation>::share(this);
        fire([self] { self->bytes_received_changed_.invoke("BytesReceivedChanged", self.get(), self.get(), nullptr); });
        return ok;
    }
    // Only the first end counts: once the download is completed or interrupted, later calls do
    // nothing. The state changes at once, while StateChanged and its log line come later from the
    // loop.
    void end(COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
        if (!in_progress()) return;
        state_ = state;
        reason_ = reason;
        Ref<DownloadOperation> self = Ref<DownloadOperation>::share(this);
        fire([self] {
            self->state_changed_.invoke("StateChanged", self.get(), self.get(), nullptr);
            record({{"event", "DownloadStateChanged"}, {"uri", self->uri_}, {"state", int(self->state_)},
                    {"reason", int(self->reason_)}, {"path", self->path_}});
        });
    }

    HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        MVN_FAKE_ENGINE_THREAD();
        return bytes_received_changed_.add("BytesReceivedChanged", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return bytes_received_changed_.remove("BytesReceivedChanged", token);
    }
    HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(ICoreWebView2EstimatedEndTimeChangedEventHandler*,
                                                          EventRegistrationToken*) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("add_EstimatedEndTimeChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("remove_EstimatedEndTimeChanged");
    }
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                               EventRegistrationToken* token) override {
        MVN_FAKE_ENGINE_THREAD();
        return state_changed_.add("StateChanged", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return state_changed_.remove("StateChanged", token);
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { MVN_FAKE_ENGINE_THREAD(); return out_string(uri, uri_); }
    HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(value, "");
    }
    HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(value, "application/octet-stream");
    }
    // The total is always the full content size, even while the download is only half written.
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* total) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(total, INT64(content_.size()));
    }
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* received) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(received, received_);
    }
    HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(value, "");
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(path, path_);
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(state, state_);
    }
    HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(reason, reason_);
    }
    // The engine removes what it wrote of a cancelled download.
    HRESULT STDMETHODCALLTYPE Cancel() override {
        // Recorded even when the download is no longer in progress, in which case it does nothing
        // and returns S_OK.
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "DownloadOperation.Cancel"}, {"uri", uri_}});
        if (!in_progress()) return S_OK;
        // received_ is above 0 only after the first part has been written, so a download cancelled
        // before any write has no file to delete. Empty content keeps received_ at 0.
        if (received_ > 0) DeleteFileW(os::widen(path_).c_str());
        end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Pause() override { MVN_FAKE_ENGINE_THREAD(); return unsupported("DownloadOperation.Pause"); }
    HRESULT STDMETHODCALLTYPE Resume() override { MVN_FAKE_ENGINE_THREAD(); return unsupported("DownloadOperation.Resume"); }
    HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<BOOL>(value, FALSE);
    }

private:
    std::string uri_;
    std::string content_;
    std::string path_;
    INT64 received_ = 0;
    COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    Handlers<ICoreWebView2StateChangedEventHandler> state_changed_;
    Handlers<ICoreWebView2BytesReceivedChangedEventHandler> bytes_received_changed_;
};

// Holds the operation and the proposed path. on_decided hands both to run_download once the host
// is done, either right after the handlers or from a deferral.
class DownloadStartingArgs final : public ComObject<ICoreWebView2DownloadStartingEventArgs> {
public:
    DownloadStartingArgs(Ref<DownloadOperation> operation, std::string path,
                         std::function<void(const DownloadStartingArgs&)> on_decided)
        : operation_(std::move(operation)), path_(std::move(path)), on_decided_(std::move(on_decided)) {}
    const Ref<DownloadOperation>& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    bool cancelled() const { return cancel_ != FALSE; }
    bool handled() const { return handled_ != FALSE; }
    bool deferred() const { return deferred_; }

    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
        MVN_FAKE_ENGINE_THREAD();
        // The out type is named explicitly so that T is the interface pointer and not the type
        // that give() returns.
        return out_value<ICoreWebView2DownloadOperation*>(operation, operation_.give());
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(value, cancel_);
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "DownloadStarting.put_Cancel"}, {"value", value != FALSE}});
        cancel_ = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(path, path_);
    }
    // The engine takes an absolute path with the file's name only.
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "DownloadStarting.put_ResultFilePath"}, {"value", text(path)}});
        const std::string value = text(path);
        const bool absolute = value.size() > 3 && value[1] == ':' && (value[2] == '\\' || value[2] == '/');
        if (!absolute || value.ends_with('\\') || value.ends_with('/')) return E_INVALIDARG;
        path_ = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(value, handled_);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "DownloadStarting.put_Handled"}, {"value", value != FALSE}});
        handled_ = value;
        return S_OK;
    }
    // Same pattern as the other deferrals. While deferred, no bytes move until Complete runs
    // run_download.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "DownloadStarting.GetDeferral"}});
        if (!deferral) return E_POINTER;
        deferred_ = true;
        Ref<DownloadStartingArgs> self = Ref<DownloadStartingArgs>::share(this);
        *deferral = make<Deferral>([self] { self->on_decided_(*self); }).give();
        return S_OK;
    }

private:
    Ref<DownloadOperation> operation_;
    std::string path_;
    std::function<void(const DownloadStartingArgs&)> on_decided_;
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
    bool deferred_ = false;
};

// After the host's decision: cancelled, nothing is written; otherwise the bytes arrive in two
// parts, each with its event, and the download completes, or is interrupted with the reason the
// test gave after the first part. Unhandled, the engine's own download dialog would show.
void run_download(const DownloadStartingArgs& args, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON interrupt) {
    // Runs once per decision. A host that completes two deferrals starts run_download twice on one
    // operation, but the in_progress checks stop the second run once the first has ended.
    const Ref<DownloadOperation> operation = args.operation();
    // defaultDialog is simply the inverse of handled, since the fake shows no dialog.
    record({{"event", "DownloadStarting"}, {"cancel", args.cancelled()}, {"handled", args.handled()},
            {"defaultDialog", !args.handled()}, {"resultFilePath", args.path()}});
    // A cancelled download ends as user-cancelled without a path being set and without any write.
    if (args.cancelled()) {
        operation->end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
        return;
    }
    // The path is fixed before the first write, so a put_ResultFilePath made after the decision
    // has no effect on where the bytes go.
    operation->set_path(args.path());
    fire([operation, interrupt] {
        // Each part runs in a later loop turn and checks in_progress first. A Cancel by the host
        // between the turns stops the download there.
        if (!operation->in_progress()) return;
        // The first part is the first half, rounded down: content of 7 bytes is written as bytes 0
        // to 3, then 3 to 7. Empty content writes an empty file and then completes.
        const std::size_t half = operation->content().size() / 2;
        if (!operation->write(0, half)) {
            operation->end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED);
            return;
        }
        fire([operation, interrupt, half] {
            if (!operation->in_progress()) return;
            // A test's interrupt reason takes effect only after the first half is on disk, so the
            // file keeps half the content.
            if (interrupt != COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE)
                operation->end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, interrupt);
            else if (!operation->write(half, operation->content().size()))
                operation->end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED);
            else
                operation->end(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
        });
    });
}

// ---- the page window --------------------------------------------------------------------------

constexpr wchar_t page_class[] = L"MvnFakeWebView2Page";

// What the page window paints; owned by the web view, which outlives its window.
struct PageState {
    // The page starts on about:blank, and navigation_starting resets crashed and error_page on
    // every navigation that is not cancelled.
    std::string source = "about:blank";
    bool crashed = false;
    bool error_page = false;
};

// The status every load of a web address fails with while the test's "network" is down;
// UNKNOWN while it is up.
COREWEBVIEW2_WEB_ERROR_STATUS& network_status() {
    // One status for the whole process, shared by every web view. Only addresses starting with
    // http: or https: consult it.
    static COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return status;
}

// Paints the page as a white fill and one grey line of text: the crash notice, the error page with
// its address, or just the address.
LRESULT CALLBACK page_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // A zero user-data value, set by WebView::close just before the window is destroyed,
        // leaves only the white fill.
        if (const auto* page = reinterpret_cast<const PageState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            const std::wstring line = os::widen(page->crashed      ? "(the page's process has ended)"
                                                : page->error_page ? "(the engine's error page) " + page->source
                                                                   : page->source);
            SetTextColor(dc, RGB(0xb0, 0xb0, 0xb0));
            SetBkMode(dc, TRANSPARENT);
            RECT text = client;
            text.left += 8;
            text.top += 6;
            DrawTextW(dc, line.c_str(), int(line.size()), &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        }
        EndPaint(hwnd, &paint);
        return 0;
    }
    // The background is not erased here because WM_PAINT fills the whole client area itself.
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND create_page_window(HWND parent, PageState* state) {
    // The class is registered once per process, and a class already registered counts as success.
    // If registration failed, every later call returns null, so each new web view has no page and
    // its controller creation fails.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = page_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = page_class;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return nullptr;
    RECT client{};
    GetClientRect(parent, &client);
    // The page fills the parent's client area at creation. Later sizes come only from the
    // controller's put_Bounds.
    HWND page = CreateWindowExW(0, page_class, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                client.right - client.left, client.bottom - client.top, parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    // The window is linked to the web view's PageState only after creation succeeded.
    if (page) SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    return page;
}

// ---- the web view -----------------------------------------------------------------------------

// The newest numbered web view interface the fake answers QueryInterface for:
// MVN_FAKE_WEBVIEW2_VERSION=<n> plays a runtime that has ICoreWebView2_2 … _n only (1: none).
int web_view_version() {
    // Read once per process. When unset, all numbered interfaces up to 19 are answered. A value
    // that is not a number gives 0 through atoi, which refuses all of them, as 1 does.
    static const int version = [] {
        const char* setting = std::getenv("MVN_FAKE_WEBVIEW2_VERSION");
        return setting ? std::atoi(setting) : 19;
    }();
    return version;
}

// The version a numbered interface ID belongs to: 2 for ICoreWebView2_2 …; 0 for any other.
int numbered_version(REFIID iid) {
    // The array order fixes the result: index 0 is ICoreWebView2_2, so the result is the index
    // plus 2.
    const IID numbered[] = {__uuidof(ICoreWebView2_2),  __uuidof(ICoreWebView2_3),  __uuidof(ICoreWebView2_4),
                            __uuidof(ICoreWebView2_5),  __uuidof(ICoreWebView2_6),  __uuidof(ICoreWebView2_7),
                            __uuidof(ICoreWebView2_8),  __uuidof(ICoreWebView2_9),  __uuidof(ICoreWebView2_10),
                            __uuidof(ICoreWebView2_11), __uuidof(ICoreWebView2_12), __uuidof(ICoreWebView2_13),
                            __uuidof(ICoreWebView2_14), __uuidof(ICoreWebView2_15), __uuidof(ICoreWebView2_16),
                            __uuidof(ICoreWebView2_17), __uuidof(ICoreWebView2_18), __uuidof(ICoreWebView2_19)};
    for (int i = 0; i < int(std::size(numbered)); ++i)
        if (iid == numbered[i]) return i + 2;
    return 0;
}

// A method of the numbered interfaces that the fake does not play.
#define MVN_FAKE_NOT_PLAYED(name, ...)                          \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override {      \
        MVN_FAKE_ENGINE_THREAD();                               \
        return unsupported(#name);                              \
    }

// Every interface from ICoreWebView2 to ICoreWebView2_19 is implemented. The QueryInterface
// override below hides the numbered ones above the version the test plays.
class WebView final
    : public ComObject<ICoreWebView2_19, ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3, ICoreWebView2_4,
                       ICoreWebView2_5, ICoreWebView2_6, ICoreWebView2_7, ICoreWebView2_8, ICoreWebView2_9,
                       ICoreWebView2_10, ICoreWebView2_11, ICoreWebView2_12, ICoreWebView2_13, ICoreWebView2_14,
                       ICoreWebView2_15, ICoreWebView2_16, ICoreWebView2_17, ICoreWebView2_18> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // With MVN_FAKE_WEBVIEW2_VERSION=5, ICoreWebView2_2 to _5 are answered and _6 gets
        // E_NOINTERFACE. The unnumbered ICoreWebView2 and IUnknown always pass, and a null out
        // pointer goes to the base unchecked.
        if (out && numbered_version(iid) > web_view_version()) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(iid, out);
    }

    // state_ is declared before page_, so it is already constructed when its address is stored in
    // the new window.
    explicit WebView(HWND parent) : page_(create_page_window(parent, &state_)) {}
    // Destroying the web view also destroys its page window if it is still there.
    ~WebView() override { close(); }

    bool has_page() const { return page_ != nullptr; }
    HWND page() const { return page_; }
    // The user-data link is cleared before DestroyWindow so that no paint reaches the PageState
    // during teardown. Afterwards has_page() is false, which the controller treats as closed and
    // commanded_web_view skips.
    void close() {
        if (page_ && IsWindow(page_)) {
            SetWindowLongPtrW(page_, GWLP_USERDATA, 0);
            DestroyWindow(page_);
        }
        page_ = nullptr;
        closed_ = true;
    }

    bool shows_text() const { return shows_text_; }
    const Settings& settings() const { return *settings_; }

    // The page's own reload, by the engine's key (no call of the host's).
    void reload_by_engine() {
        // The source is read when the posted task runs, not now, and the reload is reported with
        // user_initiated false.
        Ref<WebView> self = Ref<WebView>::share(this);
        post([self] { self->run_navigation(self->state_.source, false); });
    }

    // A page element enters full screen (a video's button, requestFullscreen) or leaves it
    // (Escape, exitFullscreen, the element gone).
    void change_fullscreen(bool contains) {
        // Whether anything changes is decided when the event runs. A request for the state already
        // shown, or one for a closed view, neither calls handlers nor writes a log line.
        Ref<WebView> self = Ref<WebView>::share(this);
        fire([self, contains] {
            if (self->closed_ || self->contains_fullscreen_ == contains) return;
            self->contains_fullscreen_ = contains;
            self->fullscreen_changed_.invoke("ContainsFullScreenElementChanged", self.get(), self.get(), nullptr);
            record({{"event", "ContainsFullScreenElementChanged"}, {"value", contains}});
        });
    }

    // A navigation as the engine runs it: NavigationStarting, and unless a handler cancels it
    // the page moves to the address; NavigationCompleted either way, as an event of its own.
    // While the "network" is down (a test command), loads of web addresses fail with its status
    // and the engine's error page (when enabled) takes the page's place.
    void run_navigation(const std::string& uri, bool user_initiated) {
        // The id is taken at call time, so ids follow the order of the calls even though
        // NavigationStarting is delivered later.
        if (closed_) return;
        const UINT64 id = ++navigation_id_;
        Ref<WebView> self = Ref<WebView>::share(this);
        fire([self, uri, user_initiated, id] { self->navigation_starting(uri, user_initiated, id); });
    }

    // The message's source and JSON are only copied here. Whether web messages are on is checked
    // when the event runs, so a setting changed in between counts.
    void deliver_message(const std::string& source, const std::string& json) {
        Ref<WebView> self = Ref<WebView>::share(this);
        fire([self, source, json] {
            if (self->closed_) return;
            // With web messages off, no handler runs and only WebMessageDropped is recorded.
            if (!self->settings_->web_messages_enabled()) {
                record({{"event", "WebMessageDropped"}, {"source", source}});
                return;
            }
            auto args = make<WebMessageArgs>(source, json);
            self->web_message_received_.invoke("WebMessageReceived", self.get(), self.get(), args.get());
            record({{"event", "WebMessageReceived"}, {"source", source}});
        });
    }

    void request_new_window(const std::string& uri) {
        Ref<WebView> self = Ref<WebView>::share(this);
        fire([self, uri] {
            if (self->closed_) return;
            // Recorded once, at decision time. popup is true only when the host neither handled
            // the request nor supplied a window.
            auto decided = [](const NewWindowArgs& args) {
                // Unhandled and without a window of the host's, the engine opens a popup of its own.
                record({{"event", "NewWindowRequested"}, {"uri", args.uri()}, {"handled", args.handled()},
                        {"newWindow", args.has_new_window()}, {"popup", !args.handled() && !args.has_new_window()}});
            };
            auto args = make<NewWindowArgs>(uri, decided);
            self->new_window_requested_.invoke("NewWindowRequested", self.get(), self.get(), args.get());
            // Without a deferral the decision is recorded right after the last handler. With one,
            // it is recorded when the deferral completes, or never if the host does not complete
            // it.
            if (!args->deferred()) decided(*args);
        });
    }

    void request_permission(const std::string& uri, COREWEBVIEW2_PERMISSION_KIND kind) {
        Ref<WebView> self = Ref<WebView>::share(this);
        fire([self, uri, kind] {
            if (self->closed_) return;
            // A state left at default is recorded as such, since the fake never asks a user.
            auto decided = [](const PermissionArgs& args) {
                // The default state leaves the choice to the engine, which would ask the user.
                record({{"event", "PermissionRequested"}, {"uri", args.uri()}, {"kind", int(args.kind())},
                        {"state", int(args.state())}});
            };
            auto args = make<PermissionArgs>(uri, kind, decided);
            self->permission_requested_.invoke("PermissionRequested", self.get(), self.get(), args.get());
            if (!args->deferred()) decided(*args);
        });
    }

    void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
        // Only a frame's render process leaves the page drawn. Any other kind marks the page
        // crashed at once, before the event is delivered, and a later navigation that is not
        // cancelled clears the mark.
        if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED) {
            state_.crashed = true;
            if (page_) InvalidateRect(page_, nullptr, TRUE);
        }
        Ref<WebView> self = Ref<WebView>::share(this);
        fire([self, kind] {
            if (self->closed_) return;
            auto args = make<ProcessFailedArgs>(kind);
            self->process_failed_.invoke("ProcessFailed", self.get(), self.get(), args.get());
            record({{"event", "ProcessFailed"}, {"kind", int(kind)}});
        });
    }

    // ICoreWebView2
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        // Each call hands out the one Settings object of this web view, so settings put through
        // any copy are seen by message delivery and key handling.
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "get_Settings"}});
        return out_value<ICoreWebView2Settings*>(settings, settings_.give());
    }
    // The source changes as soon as a navigation that is not cancelled passes NavigationStarting,
    // before ContentLoading and NavigationCompleted arrive.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(uri, state_.source);
    }
    // The call is recorded, then a closed view is refused before a null address is checked.
    // NavigationStarting arrives two loop turns later, because the posted task itself fires the
    // event.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "Navigate"}, {"uri", text(uri)}});
        if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        if (!uri) return E_INVALIDARG;
        Ref<WebView> self = Ref<WebView>::share(this);
        post([self, target = text(uri)] { self->run_navigation(target, false); });
        return S_OK;
    }
    // Whatever HTML is given, the view navigates to the same empty data: address. shows_text_
    // stays set from now on, so "view":"notice" commands reach this view and plain commands skip
    // it.
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "NavigateToString"}, {"html", text(html)}});
        if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        if (!html) return E_INVALIDARG;
        shows_text_ = true;
        Ref<WebView> self = Ref<WebView>::share(this);
        post([self] { self->run_navigation("data:text/html;charset=utf-8;base64,", false); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
                                                         MVN_FAKE_ENGINE_THREAD();
        return navigation_starting_.add("NavigationStarting", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return navigation_starting_.remove("NavigationStarting", token);
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                 EventRegistrationToken* token) override {
        MVN_FAKE_ENGINE_THREAD();
        return content_loading_.add("ContentLoading", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return content_loading_.remove("ContentLoading", token);
    }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("add_SourceChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("remove_SourceChanged");
    }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("add_HistoryChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("remove_HistoryChanged");
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
                                                          MVN_FAKE_ENGINE_THREAD();
        return navigation_completed_.add("NavigationCompleted", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return navigation_completed_.remove("NavigationCompleted", token);
    }
    // The fake has no frames: these are taken and never fire.
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                          EventRegistrationToken* token) override {
                                                              MVN_FAKE_ENGINE_THREAD();
        return frame_navigation_starting_.add("FrameNavigationStarting", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return frame_navigation_starting_.remove("FrameNavigationStarting", token);
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                           EventRegistrationToken* token) override {
                                                               MVN_FAKE_ENGINE_THREAD();
        return frame_navigation_completed_.add("FrameNavigationCompleted", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return frame_navigation_completed_.remove("FrameNavigationCompleted", token);
    }
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                      EventRegistrationToken*) override {
                                                          MVN_FAKE_ENGINE_THREAD();
        return unsupported("add_ScriptDialogOpening");
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("remove_ScriptDialogOpening");
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
                                                          MVN_FAKE_ENGINE_THREAD();
        return permission_requested_.add("PermissionRequested", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return permission_requested_.remove("PermissionRequested", token);
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override {
                                                    MVN_FAKE_ENGINE_THREAD();
        return process_failed_.add("ProcessFailed", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return process_failed_.remove("ProcessFailed", token);
    }
    // Recorded and refused in the same order as Navigate. The handler is optional; without one,
    // only the id counter advances.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
            MVN_FAKE_ENGINE_THREAD();
        record({{"call", "AddScriptToExecuteOnDocumentCreated"}, {"script", text(script)}});
        if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        if (!script) return E_INVALIDARG;
        // Ids are the counter as text, "1", "2", and so on, counted per web view.
        const std::string id = std::to_string(++script_id_);
        if (handler) {
            auto done = Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
            post([done, id] {
                InHandler scope("AddScriptToExecuteOnDocumentCreatedCompleted", nullptr);
                done->Invoke(S_OK, os::widen(id).c_str());
            });
        }
        return S_OK;
    }
    // Any id, known or not, is recorded and accepted.
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "RemoveScriptToExecuteOnDocumentCreated"}, {"id", text(id)}});
        return S_OK;
    }
    // Nothing runs in the fake page: every script "returns" null, and the test reads the text
    // from the log.
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        // With a handler, the completion arrives from the loop with S_OK and the JSON text null,
        // marked as a running handler.
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "ExecuteScript"}, {"script", text(script)}});
        if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        if (!script) return E_INVALIDARG;
        if (handler) {
            auto done = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
            post([done] {
                InHandler scope("ExecuteScriptCompleted", nullptr);
                done->Invoke(S_OK, L"null");
            });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                             ICoreWebView2CapturePreviewCompletedHandler*) override {
                                                 MVN_FAKE_ENGINE_THREAD();
        return unsupported("CapturePreview");
    }
    // Reloads whatever source the view holds when the posted task runs, with user_initiated false.
    HRESULT STDMETHODCALLTYPE Reload() override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "Reload"}});
        if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        Ref<WebView> self = Ref<WebView>::share(this);
        post([self] { self->run_navigation(self->state_.source, false); });
        return S_OK;
    }
    // Only recorded; nothing reaches the page.
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "PostWebMessageAsJson"}, {"json", text(json)}});
        return closed_ ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "PostWebMessageAsString"}, {"text", text(message)}});
        return closed_ ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
                                                         MVN_FAKE_ENGINE_THREAD();
        return web_message_received_.add("WebMessageReceived", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return web_message_received_.remove("WebMessageReceived", token);
    }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR,
                                                         ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
                                                             MVN_FAKE_ENGINE_THREAD();
        return unsupported("CallDevToolsProtocolMethod");
    }
    // Reports the host's own process, since the fake has no browser process of its own.
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<UINT32>(id, GetCurrentProcessId());
    }
    // The fake keeps no history, so this is always FALSE, as is CanGoForward.
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<BOOL>(can, FALSE);
    }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<BOOL>(can, FALSE);
    }
    HRESULT STDMETHODCALLTYPE GoBack() override { MVN_FAKE_ENGINE_THREAD(); return unsupported("GoBack"); }
    HRESULT STDMETHODCALLTYPE GoForward() override { MVN_FAKE_ENGINE_THREAD(); return unsupported("GoForward"); }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("GetDevToolsProtocolEventReceiver");
    }
    // Only recorded. Navigations already queued or held still finish.
    HRESULT STDMETHODCALLTYPE Stop() override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "Stop"}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
                                                         MVN_FAKE_ENGINE_THREAD();
        return new_window_requested_.add("NewWindowRequested", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return new_window_requested_.remove("NewWindowRequested", token);
    }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
                                                           MVN_FAKE_ENGINE_THREAD();
        return document_title_changed_.add("DocumentTitleChanged", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return document_title_changed_.remove("DocumentTitleChanged", token);
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(title, "");
    }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("AddHostObjectToScript");
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("RemoveHostObjectFromScript");
    }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("OpenDevToolsWindow");
    }
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) override {
        MVN_FAKE_ENGINE_THREAD();
        return fullscreen_changed_.add("ContainsFullScreenElementChanged", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return fullscreen_changed_.remove("ContainsFullScreenElementChanged", token);
    }
    // Reports the flag as it was last changed by a delivered ContainsFullScreenElementChanged
    // event, not by a request still queued.
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value<BOOL>(contains, contains_fullscreen_ ? TRUE : FALSE);
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*,
                                                       EventRegistrationToken*) override {
                                                           MVN_FAKE_ENGINE_THREAD();
        return unsupported("add_WebResourceRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("remove_WebResourceRequested");
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("AddWebResourceRequestedFilter");
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("RemoveWebResourceRequestedFilter");
    }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
                                                           MVN_FAKE_ENGINE_THREAD();
        return window_close_requested_.add("WindowCloseRequested", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return window_close_requested_.remove("WindowCloseRequested", token);
    }

private:
    // Runs as one event. The handlers decide cancellation first, then the result is chosen, then
    // the page moves, and ContentLoading and NavigationCompleted follow as separate events.
    void navigation_starting(const std::string& uri, bool user_initiated, UINT64 id) {
        // A close between the queued run_navigation and this event drops the navigation without
        // any event.
        if (closed_) return;
        auto starting = make<NavigationStartingArgs>(uri, user_initiated, id);
        navigation_starting_.invoke("NavigationStarting", this, this, starting.get());
        const bool cancelled = starting->cancelled();
        record({{"event", "NavigationStarting"}, {"uri", uri}, {"userInitiated", user_initiated}, {"cancelled", cancelled}});
        // Only http: and https: addresses can fail through the test's network status. about:,
        // data: and any other scheme always succeed unless cancelled.
        const bool web = uri.starts_with("http:") || uri.starts_with("https:");
        // Cancelled wins over everything and gives OPERATION_CANCELED. A web address takes the
        // current network status, and anything else gets UNKNOWN.
        const auto status = cancelled ? COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED
                            : web     ? network_status()
                                      : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        // Success means not cancelled and a status of UNKNOWN. So an http: load while the network
        // is down fails with that status, and the same load with the network up succeeds.
        const bool success = !cancelled && status == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        // closed_ is checked again because a handler may have closed the view during
        // NavigationStarting. A cancelled or closed navigation leaves the source, the crash mark
        // and the error page as they were.
        if (!cancelled && !closed_) {
            // The reset is queued as its own event, ahead of ContentLoading, which is fired after
            // it.
            if (contains_fullscreen_) change_fullscreen(false);  // the element went with its document
            state_.source = uri;
            state_.crashed = false;
            // The error page shows only for a failed load with the built-in error page on. A
            // cancelled navigation never reaches here.
            state_.error_page = !success && settings_->error_page_enabled();
            if (page_) InvalidateRect(page_, nullptr, TRUE);
        }
        Ref<WebView> self = Ref<WebView>::share(this);
        // The completion captures status, success and id now. Releasing a held load later reports
        // the result decided at NavigationStarting, even if the network has changed since.
        auto complete = [self, uri, status, success, id] {
            if (self->closed_) return;
            auto completed = make<NavigationCompletedArgs>(status, success, id);
            self->navigation_completed_.invoke("NavigationCompleted", self.get(), self.get(), completed.get());
            record({{"event", "NavigationCompleted"}, {"uri", uri}, {"success", success}, {"status", int(status)},
                    {"errorPage", self->state_.error_page}});
        };
        // A cancelled navigation skips ContentLoading and goes straight to NavigationCompleted.
        if (cancelled) return fire(complete);
        // The document starts to show the response (or the engine's error page) first; the load
        // ends later, as an event of its own, or only when the test lets held loads end.
        fire([self, uri, success, id, complete] {
            // ContentLoading is skipped, and so is the completion, when the view was closed in the
            // meantime.
            if (self->closed_) return;
            auto loading = make<ContentLoadingArgs>(!success, id);
            self->content_loading_.invoke("ContentLoading", self.get(), self.get(), loading.get());
            record({{"event", "ContentLoading"}, {"uri", uri}, {"errorPage", !success}});
            // holding_ is read when ContentLoading runs, not when the navigation started, so a
            // "hold" sent in between still holds this load.
            if (self->holding_)
                self->held_.push_back(complete);
            else
                fire(complete);
        });
    }

public:
    // While holding (the test's "hold" command), loads stop after ContentLoading, as a slow
    // page that has begun to show; "complete" lets them end, in order, and stops holding.
    void hold_completions() { holding_ = true; }
    // Holding stops first. exchange empties held_ before the completions are fired in their
    // original order, so a load that reaches ContentLoading afterwards completes normally.
    void complete_held() {
        holding_ = false;
        for (auto& complete : std::exchange(held_, {})) fire(std::move(complete));
    }

    // The page starts a download of uri, which the engine would save as name.
    void start_download(const std::string& uri, const std::string& name, const std::string& content,
                        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON interrupt) {
        // The operation and its arguments are created when the event runs, so a closed view never
        // sees DownloadStarting.
        Ref<WebView> self = Ref<WebView>::share(this);
        fire([self, uri, name, content, interrupt] {
            if (self->closed_) return;
            auto operation = make<DownloadOperation>(uri, content);
            auto decided = [interrupt](const DownloadStartingArgs& args) { run_download(args, interrupt); };
            // The proposed path is the download folder, a backslash, and the name from the test,
            // with no check that the name is valid or unique.
            auto args = make<DownloadStartingArgs>(operation, default_download_folder() + "\\" + name, decided);
            self->download_starting_.invoke("DownloadStarting", self.get(), self.get(), args.get());
            // Without a deferral, the download proceeds right after the last handler. With one, it
            // waits for Complete.
            if (!args->deferred()) decided(*args);
        });
    }

    // ICoreWebView2_2 … _19: only downloads and the memory target are played.
    MVN_FAKE_NOT_PLAYED(add_WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler*,
                        EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_WebResourceResponseReceived, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*)
    MVN_FAKE_NOT_PLAYED(add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler*, EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_DOMContentLoaded, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(get_CookieManager, ICoreWebView2CookieManager**)
    MVN_FAKE_NOT_PLAYED(get_Environment, ICoreWebView2Environment**)
    MVN_FAKE_NOT_PLAYED(TrySuspend, ICoreWebView2TrySuspendCompletedHandler*)
    MVN_FAKE_NOT_PLAYED(Resume)
    MVN_FAKE_NOT_PLAYED(get_IsSuspended, BOOL*)
    MVN_FAKE_NOT_PLAYED(SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND)
    MVN_FAKE_NOT_PLAYED(ClearVirtualHostNameToFolderMapping, LPCWSTR)
    MVN_FAKE_NOT_PLAYED(add_FrameCreated, ICoreWebView2FrameCreatedEventHandler*, EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_FrameCreated, EventRegistrationToken)
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
        MVN_FAKE_ENGINE_THREAD();
        return download_starting_.add("DownloadStarting", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return download_starting_.remove("DownloadStarting", token);
    }
    MVN_FAKE_NOT_PLAYED(add_ClientCertificateRequested, ICoreWebView2ClientCertificateRequestedEventHandler*,
                        EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_ClientCertificateRequested, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(OpenTaskManagerWindow)
    MVN_FAKE_NOT_PLAYED(PrintToPdf, LPCWSTR, ICoreWebView2PrintSettings*, ICoreWebView2PrintToPdfCompletedHandler*)
    MVN_FAKE_NOT_PLAYED(add_IsMutedChanged, ICoreWebView2IsMutedChangedEventHandler*, EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_IsMutedChanged, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(get_IsMuted, BOOL*)
    MVN_FAKE_NOT_PLAYED(put_IsMuted, BOOL)
    MVN_FAKE_NOT_PLAYED(add_IsDocumentPlayingAudioChanged, ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*,
                        EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_IsDocumentPlayingAudioChanged, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(get_IsDocumentPlayingAudio, BOOL*)
    MVN_FAKE_NOT_PLAYED(add_IsDefaultDownloadDialogOpenChanged, ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*,
                        EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_IsDefaultDownloadDialogOpenChanged, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(get_IsDefaultDownloadDialogOpen, BOOL*)
    MVN_FAKE_NOT_PLAYED(OpenDefaultDownloadDialog)
    MVN_FAKE_NOT_PLAYED(CloseDefaultDownloadDialog)
    MVN_FAKE_NOT_PLAYED(get_DefaultDownloadDialogCornerAlignment, COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*)
    MVN_FAKE_NOT_PLAYED(put_DefaultDownloadDialogCornerAlignment, COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT)
    MVN_FAKE_NOT_PLAYED(get_DefaultDownloadDialogMargin, POINT*)
    MVN_FAKE_NOT_PLAYED(put_DefaultDownloadDialogMargin, POINT)
    MVN_FAKE_NOT_PLAYED(add_BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler*,
                        EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_BasicAuthenticationRequested, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(CallDevToolsProtocolMethodForSession, LPCWSTR, LPCWSTR, LPCWSTR,
                        ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
    MVN_FAKE_NOT_PLAYED(add_ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler*, EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_ContextMenuRequested, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(add_StatusBarTextChanged, ICoreWebView2StatusBarTextChangedEventHandler*, EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_StatusBarTextChanged, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(get_StatusBarText, LPWSTR*)
    MVN_FAKE_NOT_PLAYED(get_Profile, ICoreWebView2Profile**)
    MVN_FAKE_NOT_PLAYED(add_ServerCertificateErrorDetected, ICoreWebView2ServerCertificateErrorDetectedEventHandler*,
                        EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_ServerCertificateErrorDetected, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(ClearServerCertificateErrorActions, ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler*)
    MVN_FAKE_NOT_PLAYED(add_FaviconChanged, ICoreWebView2FaviconChangedEventHandler*, EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_FaviconChanged, EventRegistrationToken)
    MVN_FAKE_NOT_PLAYED(get_FaviconUri, LPWSTR*)
    MVN_FAKE_NOT_PLAYED(GetFavicon, COREWEBVIEW2_FAVICON_IMAGE_FORMAT, ICoreWebView2GetFaviconCompletedHandler*)
    MVN_FAKE_NOT_PLAYED(Print, ICoreWebView2PrintSettings*, ICoreWebView2PrintCompletedHandler*)
    MVN_FAKE_NOT_PLAYED(ShowPrintUI, COREWEBVIEW2_PRINT_DIALOG_KIND)
    MVN_FAKE_NOT_PLAYED(PrintToPdfStream, ICoreWebView2PrintSettings*, ICoreWebView2PrintToPdfStreamCompletedHandler*)
    MVN_FAKE_NOT_PLAYED(PostSharedBufferToScript, ICoreWebView2SharedBuffer*, COREWEBVIEW2_SHARED_BUFFER_ACCESS, LPCWSTR)
    MVN_FAKE_NOT_PLAYED(add_LaunchingExternalUriScheme, ICoreWebView2LaunchingExternalUriSchemeEventHandler*,
                        EventRegistrationToken*)
    MVN_FAKE_NOT_PLAYED(remove_LaunchingExternalUriScheme, EventRegistrationToken)

    HRESULT STDMETHODCALLTYPE get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* level) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(level, memory_level_);
    }
    // A closed view refuses the new level but still logs the call. The getter returns the last
    // level accepted.
    HRESULT STDMETHODCALLTYPE put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "put_MemoryUsageTargetLevel"}, {"value", int(level)}});
        if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        memory_level_ = level;
        return S_OK;
    }

private:

    // Must stay declared before page_: the constructor stores state_'s address in the page window.
    PageState state_;
    HWND page_;
    // Set by close and never cleared. Every event already queued checks it and does nothing once
    // it is set.
    bool closed_ = false;
    bool shows_text_ = false;  // NavigateToString was used: the view holds the host's own page
    // Counts every navigation of this view from 1, including reloads, test navigations and
    // cancelled ones.
    UINT64 navigation_id_ = 0;
    unsigned script_id_ = 0;
    // Created with the web view; get_Settings hands out this same object.
    Ref<Settings> settings_ = make<Settings>();
    Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    Handlers<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting_;
    Handlers<ICoreWebView2NavigationCompletedEventHandler> frame_navigation_completed_;
    Handlers<ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
    Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    Handlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
    Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    Handlers<ICoreWebView2DocumentTitleChangedEventHandler> document_title_changed_;
    Handlers<ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested_;
    Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading_;
    Handlers<ICoreWebView2DownloadStartingEventHandler> download_starting_;
    // held_ holds the completions of loads stopped after ContentLoading, oldest first, until
    // complete_held fires them.
    bool holding_ = false;
    std::vector<std::function<void()>> held_;
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL memory_level_ = COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL;
    Handlers<ICoreWebView2ContainsFullScreenElementChangedEventHandler> fullscreen_changed_;
    bool contains_fullscreen_ = false;
};

// Every web view made, oldest first.
std::vector<Ref<WebView>>& web_views() {
    // Entries are never removed. A closed view stays in the list, and commanded_web_view skips it
    // through has_page.
    static std::vector<Ref<WebView>> all;
    return all;
}

// The web view the tests' commands act on: the last one made that is still open and shows web
// pages, or with "view":"notice" the last one that shows the host's own text.
Ref<WebView> commanded_web_view(bool notice) {
    // Searches newest first. With notice false, the result is the last open view never given
    // NavigateToString; with notice true, the last open view that was. An empty Ref means none.
    const auto& all = web_views();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->has_page() && (*it)->shows_text() == notice) return *it;
    return {};
}

// ---- the controller ---------------------------------------------------------------------------

class Controller final : public ComObject<ICoreWebView2Controller2, ICoreWebView2Controller> {
public:
    // The bounds start as the parent's client area, the same size the page window was created
    // with.
    Controller(HWND parent, Ref<WebView> web_view) : parent_(parent), web_view_(std::move(web_view)) {
        GetClientRect(parent, &bounds_);
    }

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(visible, visible_);
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "put_IsVisible"}, {"value", visible != FALSE}});
        if (closed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        visible_ = visible;
        // SW_SHOWNA shows the page without activating it. The visible flag and the window stay in
        // step only through this call.
        ShowWindow(web_view_->page(), visible ? SW_SHOWNA : SW_HIDE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(bounds, bounds_);
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "put_Bounds"}, {"left", bounds.left}, {"top", bounds.top}, {"right", bounds.right},
                {"bottom", bounds.bottom}});
        if (closed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        bounds_ = bounds;
        // The page window is moved to exactly the given rectangle, relative to its parent, and
        // repainted.
        MoveWindow(web_view_->page(), bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(zoom, zoom_);
    }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "put_ZoomFactor"}, {"value", zoom}});
        // Only a real change is announced. Putting 1.0 while the zoom is already 1.0 is recorded
        // as a call but fires no ZoomFactorChanged.
        const bool changed = zoom != zoom_;
        zoom_ = zoom;
        // As the engine does, a change is announced, the host's own included, later.
        if (changed) announce_zoom();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
                                                        MVN_FAKE_ENGINE_THREAD();
        return zoom_factor_changed_.add("ZoomFactorChanged", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return zoom_factor_changed_.remove("ZoomFactorChanged", token);
    }
    // The user zoomed with the engine's own keys or the wheel.
    void user_zoom(double zoom) {
        // Unlike put_ZoomFactor, this always announces, even when the level is the same, for
        // example zooming in at 5.0.
        zoom_ = zoom;
        announce_zoom();
    }
    void announce_zoom() {
        Ref<Controller> self = Ref<Controller>::share(this);
        // The handlers and the log read zoom_ when the event runs, so two quick changes give two
        // events that both show the later value.
        fire([self] {
            if (self->closed()) return;
            self->zoom_factor_changed_.invoke("ZoomFactorChanged", self.get(), self.get(), nullptr);
            record({{"event", "ZoomFactorChanged"}, {"value", self->zoom_}});
        });
    }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "SetBoundsAndZoomFactor"}, {"zoom", zoom}});
        // The zoom is stored without an announcement. put_Bounds then adds its own log line and
        // refuses a closed view, but only after the zoom has already changed.
        zoom_ = zoom;
        return put_Bounds(bounds);
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "MoveFocus"}, {"reason", int(reason)}});
        if (closed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        // Focus goes to the page window whatever the reason, once the call is recorded.
        SetFocus(web_view_->page());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("add_MoveFocusRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("remove_MoveFocusRequested");
    }
    HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("add_GotFocus");
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("remove_GotFocus");
    }
    HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("add_LostFocus");
    }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("remove_LostFocus");
    }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                        EventRegistrationToken* token) override {
        MVN_FAKE_ENGINE_THREAD();
        return accelerator_key_pressed_.add("AcceleratorKeyPressed", handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
        MVN_FAKE_ENGINE_THREAD();
        return accelerator_key_pressed_.remove("AcceleratorKeyPressed", token);
    }
    // A key pressed in the page, as the engine takes it: the host hears it first (key down, with
    // the modifiers held); what it leaves unhandled goes to the page, and the browser's own keys
    // (while they are on) act too, as the engine would: its own zoom and reload, print, ...
    void press_key(const Chord& chord) {
        // Delivered from the loop, never inside the test's command. The key-down kind is
        // SYSTEM_KEY_DOWN when Alt is held and KEY_DOWN otherwise.
        Ref<Controller> self = Ref<Controller>::share(this);
        fire([self, chord] {
            if (self->closed()) return;
            auto args = make<AcceleratorKeyArgs>(
                chord.alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, chord.key);
            {
                // The modifiers are held only while the handlers run, and the keyboard state is
                // back to what it was before the browser's action is chosen.
                HeldModifiers held(chord);
                // The web view, not the controller, is passed as the event's source, so Close
                // called from this handler is caught as closing a view inside its own event.
                self->accelerator_key_pressed_.invoke("AcceleratorKeyPressed", self->web_view_.get(), self.get(), args.get());
            }
            const bool handled = args->handled();
            std::string action;
            // A key the host handled gets no browser action, and neither does any key while the
            // browser's keys are off.
            if (!handled && self->web_view_->settings().browser_keys_enabled()) action = browser_action(chord);
            record({{"event", "AcceleratorKeyPressed"}, {"key", chord.key}, {"ctrl", chord.ctrl}, {"shift", chord.shift},
                    {"alt", chord.alt}, {"handled", handled}, {"toPage", !handled},
                    {"browserAction", action.empty() ? Json(nullptr) : Json(action)}});
            // A reload by the engine's key fires NavigationStarting later, with no call of the
            // host's behind it.
            if (action == "reload") self->web_view_->reload_by_engine();
            // 2 means the action is not a zoom. For example, Ctrl+Plus at zoom 1.0 gives direction
            // 1 and a new zoom of 1.1, while Ctrl+0 gives direction 0 and resets the zoom to 1.0.
            const int direction = action == "zoom-in" ? 1 : action == "zoom-out" ? -1 : action == "zoom-reset" ? 0 : 2;
            // Zoom keys change nothing while the zoom control is off, but the log line still names
            // the browser action.
            if (direction != 2 && self->web_view_->settings().zoom_control_enabled())
                self->user_zoom(engine_zoom_after(self->zoom_, direction));
        });
    }
    // A wheel turn over the page: with Ctrl held, the engine zooms by a step of its own (unless
    // its zoom control is off); otherwise, or then too, the page scrolls.
    void turn_wheel(bool ctrl, int delta) {
        Ref<Controller> self = Ref<Controller>::share(this);
        fire([self, ctrl, delta] {
            if (self->closed()) return;
            // Only the sign of delta matters: 120 and 240 both zoom in one preset step, negative
            // values zoom out, and 0 never zooms, even with Ctrl held.
            const bool zooms = ctrl && delta != 0 && self->web_view_->settings().zoom_control_enabled();
            record({{"event", "Wheel"}, {"ctrl", ctrl}, {"delta", delta}, {"engineZoom", zooms}});
            if (zooms) self->user_zoom(engine_zoom_after(self->zoom_, delta > 0 ? 1 : -1));
        });
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(parent, parent_);
    }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "put_ParentWindow"}});
        if (closed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        parent_ = parent;
        // The page window moves to the new parent without a change to its bounds.
        SetParent(web_view_->page(), parent);
        return S_OK;
    }
    // Only recorded; the fake keeps no window position.
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "NotifyParentWindowPositionChanged"}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "Close"}});
        // Closing a web view from inside one of its own events takes it away under the engine
        // while it is still delivering that event.
        if (inside_handler_of(web_view_.get())) violation("web view closed inside its own event");
        // The web view only drops its page. It stays in web_views(), and every call of this
        // controller that checks closed() is refused from now on.
        web_view_->close();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
        MVN_FAKE_ENGINE_THREAD();
        // A closed controller refuses; otherwise every call hands out the same web view.
        if (closed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        return out_value<ICoreWebView2*>(web_view, web_view_.give());
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_value(color, background_);
    }
    // Recorded and stored only; the page keeps painting white.
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
        MVN_FAKE_ENGINE_THREAD();
        record({{"call", "put_DefaultBackgroundColor"}, {"a", color.A}, {"r", color.R}, {"g", color.G}, {"b", color.B}});
        background_ = color;
        return S_OK;
    }

private:
    // The controller has no state of its own for this: it counts as closed exactly when its web
    // view has lost its page.
    bool closed() const { return !web_view_->has_page(); }

    HWND parent_;
    Ref<WebView> web_view_;
    RECT bounds_{};
    BOOL visible_ = TRUE;
    // The zoom starts at 1.0, the preset that engine_zoom_after resets to.
    double zoom_ = 1.0;
    // Opaque white, stored as in the COREWEBVIEW2_COLOR field order.
    COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
    Handlers<ICoreWebView2ZoomFactorChangedEventHandler> zoom_factor_changed_;
    Handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_pressed_;
};

// The controllers, for the tests' zoom command: the one of the web view a command acts on.
std::vector<std::pair<Ref<WebView>, Ref<Controller>>>& controllers() {
    // Pairs each controller with its web view so that run_command can find the controller for the
    // view a command acts on. Like web_views(), entries are never removed.
    static std::vector<std::pair<Ref<WebView>, Ref<Controller>>> all;
    return all;
}

// ---- the environment --------------------------------------------------------------------------

class Environment final : public ComObject<ICoreWebView2Environment> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
            MVN_FAKE_ENGINE_THREAD();
        // The call is recorded before the checks, including whether the parent is a window.
        record({{"call", "CreateCoreWebView2Controller"}, {"parentIsWindow", IsWindow(parent) != FALSE}});
        if (!handler) return E_POINTER;
        // A parent that is not a window is refused synchronously, and the handler is never called.
        if (!IsWindow(parent)) return E_INVALIDARG;
        auto done = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
        // A "controller" failure still returns S_OK. The handler receives the code later, from the
        // loop, with no controller.
        if (const HRESULT failure = failure_for("controller"); FAILED(failure)) {
            post([done, failure] {
                InHandler scope("ControllerCompleted", nullptr);
                done->Invoke(failure, nullptr);
            });
            return S_OK;
        }
        post([done, parent] {
            // The InHandler scope covers the creation of the web view as well as the Invoke.
            InHandler scope("ControllerCompleted", nullptr);
            auto web_view = make<WebView>(parent);
            // If the page window could not be created, the handler gets the last Win32 error as an
            // HRESULT, and the view is neither listed nor given a controller.
            if (!web_view->has_page()) {
                done->Invoke(HRESULT_FROM_WIN32(GetLastError()), nullptr);
                return;
            }
            // The view is listed before the host's handler runs, so commands sent from then on can
            // reach it.
            web_views().push_back(web_view);
            auto controller = make<Controller>(parent, web_view);
            controllers().emplace_back(web_view, controller);
            record({{"event", "ControllerCreated"}});
            done->Invoke(S_OK, controller.get());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                        ICoreWebView2WebResourceResponse**) override {
                                                            MVN_FAKE_ENGINE_THREAD();
        return unsupported("CreateWebResourceResponse");
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        MVN_FAKE_ENGINE_THREAD();
        return out_string(version, "120.0.0.0 (fake)");
    }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                             EventRegistrationToken*) override {
                                                                 MVN_FAKE_ENGINE_THREAD();
        return unsupported("add_NewBrowserVersionAvailable");
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        MVN_FAKE_ENGINE_THREAD();
        return unsupported("remove_NewBrowserVersionAvailable");
    }
};

// A member that is missing or not a string gives the empty string.
std::string string_member(const Json& command, const char* name) {
    const auto it = command.find(name);
    return it != command.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A member that is missing or not an integer gives fallback: 1.5 or "3" both give fallback.
int int_member(const Json& command, const char* name, int fallback) {
    const auto it = command.find(name);
    return it != command.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

}  // namespace

ICoreWebView2Environment* new_environment() { return make<Environment>().give(); }

HRESULT failure_for(std::string_view stage) {
    const char* setting = std::getenv("MVN_FAKE_WEBVIEW2_FAIL");
    if (!setting) return S_OK;
    const std::string_view value(setting);
    const auto colon = value.find(':');
    // The stage is the text before the first colon. A setting for another stage, or one without a
    // colon, gives S_OK.
    if (colon == std::string_view::npos || value.substr(0, colon) != stage) return S_OK;
    const std::string rest(value.substr(colon + 1));
    char* end = nullptr;
    // The code is parsed as hex. strtoul stops at the next colon, and end points there when a
    // count follows.
    const HRESULT code = HRESULT(std::strtoul(rest.c_str(), &end, 16));
    // ":<times>" after the code: only that many calls fail, the later ones succeed.
    if (end && *end == ':') {
        static int failed = 0;  // one stage fails per process, on the engine's one thread
        // The counter is shared by every stage and every call. "runtime" is checked by both
        // exports, so with "runtime:<code>:1" only the first of those calls fails. Without
        // ":<times>", every call of the stage fails.
        if (failed >= std::atoi(end + 1)) return S_OK;
        ++failed;
    }
    return code;
}

void run_command(const Json& command) {
    const std::string name = string_member(command, "cmd");
    // "network" acts on the whole process and needs no web view. Any other command needs one.
    if (name == "network") {  // {"cmd":"network","down":<web error status>}; no "down": back up
        network_status() = COREWEBVIEW2_WEB_ERROR_STATUS(int_member(command, "down", 0));
        record({{"event", "network"}, {"down", int(network_status())}});
        return;
    }
    // "view":"notice" picks the last open view that shows the host's own text; any other value, or
    // none, picks the last open web-page view.
    const Ref<WebView> web_view = commanded_web_view(string_member(command, "view") == "notice");
    // With no such view, every command but "network" is only recorded, an unknown name included.
    if (!web_view) {
        record({{"event", "command-without-web-view"}, {"cmd", name}});
        return;
    }
    if (name == "message") {
        web_view->deliver_message(string_member(command, "source"), string_member(command, "json"));
    } else if (name == "navigate") {
        web_view->run_navigation(string_member(command, "uri"), true);
    } else if (name == "download") {  // {"uri", "name", "content", "interrupt": <reason>}
        web_view->start_download(string_member(command, "uri"), string_member(command, "name"),
                                 string_member(command, "content"),
                                 COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON(int_member(command, "interrupt", 0)));
    } else if (name == "hold") {
        web_view->hold_completions();
    } else if (name == "complete") {
        web_view->complete_held();
    } else if (name == "new-window") {
        web_view->request_new_window(string_member(command, "uri"));
    } else if (name == "permission") {
        web_view->request_permission(string_member(command, "uri"),
                                     COREWEBVIEW2_PERMISSION_KIND(int_member(command, "kind", 0)));
    } else if (name == "zoom") {
        // zoom, key and wheel act on the controller of the chosen view. "zoom" without a value
        // resets to 1.0, and always announces.
        for (const auto& [view, controller] : controllers())
            if (view.get() == web_view.get()) controller->user_zoom(command.value("value", 1.0));
    } else if (name == "key") {  // {"cmd":"key","key":<virtual key>,"ctrl":..,"shift":..,"alt":..}
        // A missing key gives 0, which matches no browser action. The modifiers default to not
        // held.
        const Chord chord{UINT(int_member(command, "key", 0)), command.value("ctrl", false), command.value("shift", false),
                          command.value("alt", false)};
        for (const auto& [view, controller] : controllers())
            if (view.get() == web_view.get()) controller->press_key(chord);
    } else if (name == "wheel") {  // {"cmd":"wheel","ctrl":..,"delta":<+120 away from the user>}
        for (const auto& [view, controller] : controllers())
            if (view.get() == web_view.get()) controller->turn_wheel(command.value("ctrl", false), int_member(command, "delta", 0));
    } else if (name == "fullscreen") {  // {"cmd":"fullscreen","value":true|false}
        web_view->change_fullscreen(command.value("value", true));
    } else if (name == "process-failed") {
        // The failure kind defaults to the render process exiting, which also marks the page
        // crashed.
        web_view->fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND(
            int_member(command, "kind", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)));
    } else {
        // An unrecognized command is recorded and otherwise ignored.
        record({{"event", "unknown-command"}, {"cmd", name}});
    }
}

}  // namespace mvn::fake_webview2
