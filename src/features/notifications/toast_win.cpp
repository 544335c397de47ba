// Windows toasts through WinRT: the document of toast_xml() loaded into a
// Windows.Data.Xml.Dom.XmlDocument, a ToastNotification made from it with its click and failure
// delegates, shown by the ToastNotificationManager's notifier for the application user model ID.
//
// WinRT is reached through combase.dll at the first toast rather than by import, so the shell
// starts where WinRT is missing (or, as under Wine, has no toast classes) and only the toast fails,
// with a line that says which call failed and why.
#include <windows.h>
#include <roapi.h>
#include <winstring.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "features/notifications/toast.hpp"
#include "features/notifications/toast_handlers_win.hpp"
#include "features/notifications/winrt_toast_abi.hpp"
#include "os/hresult_win.hpp"
#include "os/system_error.hpp"
#include "os/wide_win.hpp"

namespace mvn::notifications {

namespace {

using webshell::Result;

// The WinRT entry points of combase.dll.
struct WinRt {
    decltype(&RoInitialize) initialize = nullptr;
    decltype(&RoGetActivationFactory) get_activation_factory = nullptr;
    decltype(&RoActivateInstance) activate_instance = nullptr;
    decltype(&WindowsCreateString) create_string = nullptr;
    decltype(&WindowsDeleteString) delete_string = nullptr;
};

template <class Function>
bool load(HMODULE module, const char* name, Function& out) {
    FARPROC proc = GetProcAddress(module, name);
    out = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
    return proc != nullptr;
}

Result<const WinRt*> winrt() {
    static const Result<WinRt> loaded = []() -> Result<WinRt> {
        HMODULE combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!combase) return std::unexpected("WinRT is not available (combase.dll): " + os::last_system_error_text());
        WinRt api;
        for (const auto& [name, ok] :
             {std::pair{"RoInitialize", load(combase, "RoInitialize", api.initialize)},
              std::pair{"RoGetActivationFactory", load(combase, "RoGetActivationFactory", api.get_activation_factory)},
              std::pair{"RoActivateInstance", load(combase, "RoActivateInstance", api.activate_instance)},
              std::pair{"WindowsCreateString", load(combase, "WindowsCreateString", api.create_string)},
              std::pair{"WindowsDeleteString", load(combase, "WindowsDeleteString", api.delete_string)}})
            if (!ok) return std::unexpected(std::string("WinRT is not available (combase.dll has no ") + name + ")");
        return api;
    }();
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

// An owned reference to a COM object.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    explicit Ref(T* adopted) : p_(adopted) {}
    ~Ref() {
        if (p_) p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() { return &p_; }
    void** put_void() { return reinterpret_cast<void**>(&p_); }
    void leak() { p_ = nullptr; }

private:
    T* p_ = nullptr;
};

// A WinRT string that owns its copy of the text.
class HString {
public:
    HString(const WinRt& api, const std::wstring& text) : api_(api) {
        result_ = api.create_string(text.c_str(), UINT32(text.size()), &handle_);
    }
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;
    ~HString() {
        if (handle_) api_.delete_string(handle_);
    }
    HSTRING get() const { return handle_; }
    HRESULT result() const { return result_; }

private:
    const WinRt& api_;
    HSTRING handle_ = nullptr;
    HRESULT result_ = S_OK;
};

std::string failed(const std::string& call, HRESULT hr) { return call + ": " + os::hresult_text(hr); }

// WinRT runs in the calling thread's apartment; a thread that already has one (the main thread's,
// set up for the web view) keeps it.
Result<> enter_apartment(const WinRt& api) {
    thread_local bool entered = false;
    if (entered) return {};
    const HRESULT hr = api.initialize(RO_INIT_SINGLETHREADED);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return std::unexpected(failed("RoInitialize", hr));
    entered = true;
    return {};
}

template <class T>
Result<Ref<T>> activation_factory(const WinRt& api, const wchar_t* class_name, const IID& iid) {
    HString name(api, class_name);
    if (FAILED(name.result())) return std::unexpected(failed("WindowsCreateString", name.result()));
    Ref<T> factory;
    if (const HRESULT hr = api.get_activation_factory(name.get(), iid, factory.put_void()); FAILED(hr))
        return std::unexpected(failed("RoGetActivationFactory(" + os::narrow(class_name) + ")", hr));
    return factory;
}

// Windows 10 reads the generic template; 8 and 8.1 only the legacy ones. RtlGetVersion tells the
// real version to a program without a compatibility manifest.
ToastTemplate template_for_this_windows() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        GetVersion get = nullptr;
        if (load(ntdll, "RtlGetVersion", get) && get(&version) == 0 && version.dwMajorVersion < 10)
            return ToastTemplate::legacy_text;
    }
    return ToastTemplate::generic;
}

class WinRtPresenter final : public ToastPresenter {
public:
    explicit WinRtPresenter(ToastIdentity identity) : identity_(std::move(identity)) {}

    // The presenter goes at the end of the process, when COM may be gone already: the toasts
    // are left to the system rather than released into it.
    ~WinRtPresenter() override {
        for (auto& notification : shown_) notification.leak();
    }

    Result<> present(const Toast& toast, std::function<void()> on_activate) override {
        auto api = winrt();
        if (!api) return std::unexpected(api.error());
        if (auto entered = enter_apartment(**api); !entered) return entered;

        auto document = load_document(**api, toast_xml(toast, template_for_this_windows()));
        if (!document) return std::unexpected(document.error());

        auto factory = activation_factory<winrt::IToastNotificationFactory>(**api, winrt::toast_notification_class,
                                                                             winrt::iid_toast_notification_factory);
        if (!factory) return std::unexpected(factory.error());
        Ref<winrt::IToastNotification> notification;
        if (const HRESULT hr = (*factory)->CreateToastNotification(document->get(), notification.put()); FAILED(hr))
            return std::unexpected(failed("ToastNotification.CreateToastNotification", hr));

        EventRegistrationToken token{};
        Ref<winrt::IToastActivatedHandler> activated(make_toast_activated_handler(std::move(on_activate)));
        if (const HRESULT hr = notification->add_Activated(activated.get(), &token); FAILED(hr))
            return std::unexpected(failed("ToastNotification.add_Activated", hr));
        Ref<winrt::IToastFailedHandler> on_failed(make_toast_failed_handler());
        if (const HRESULT hr = notification->add_Failed(on_failed.get(), &token); FAILED(hr))
            return std::unexpected(failed("ToastNotification.add_Failed", hr));

        auto manager = activation_factory<winrt::IToastNotificationManagerStatics>(
            **api, winrt::toast_notification_manager_class, winrt::iid_toast_notification_manager_statics);
        if (!manager) return std::unexpected(manager.error());
        HString app_id(**api, os::widen(identity_.app_id));
        if (FAILED(app_id.result())) return std::unexpected(failed("WindowsCreateString", app_id.result()));
        Ref<winrt::IToastNotifier> notifier;
        if (const HRESULT hr = (*manager)->CreateToastNotifierWithId(app_id.get(), notifier.put()); FAILED(hr))
            return std::unexpected(failed("ToastNotificationManager.CreateToastNotifierWithId(" + identity_.app_id + ")", hr));
        if (const HRESULT hr = notifier->Show(notification.get()); FAILED(hr))
            return std::unexpected(failed("ToastNotifier.Show", hr));

        keep(std::move(notification));
        // Gives the notification service a moment with the toast before the command answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return {};
    }

private:
    static Result<Ref<winrt::IXmlDocument>> load_document(const WinRt& api, const std::string& xml) {
        HString class_name(api, winrt::xml_document_class);
        if (FAILED(class_name.result())) return std::unexpected(failed("WindowsCreateString", class_name.result()));
        Ref<IInspectable> instance;
        if (const HRESULT hr = api.activate_instance(class_name.get(), instance.put()); FAILED(hr))
            return std::unexpected(failed("RoActivateInstance(" + os::narrow(winrt::xml_document_class) + ")", hr));
        Ref<winrt::IXmlDocumentIO> io;
        if (const HRESULT hr = instance->QueryInterface(winrt::iid_xml_document_io, io.put_void()); FAILED(hr))
            return std::unexpected(failed("XmlDocument as IXmlDocumentIO", hr));
        HString text(api, os::widen(xml));
        if (FAILED(text.result())) return std::unexpected(failed("WindowsCreateString", text.result()));
        if (const HRESULT hr = io->LoadXml(text.get()); FAILED(hr)) return std::unexpected(failed("XmlDocument.LoadXml", hr));
        Ref<winrt::IXmlDocument> document;
        if (const HRESULT hr = instance->QueryInterface(winrt::iid_xml_document, document.put_void()); FAILED(hr))
            return std::unexpected(failed("XmlDocument as IXmlDocument", hr));
        return document;
    }

    // A toast whose last reference is gone may no longer report its click, so the shell holds the
    // latest ones: as many as the Action Center keeps for an application by default.
    void keep(Ref<winrt::IToastNotification> notification) {
        std::lock_guard lock(mutex_);
        shown_.push_back(std::move(notification));
        if (shown_.size() > kept_toasts) shown_.pop_front();
    }

    static constexpr std::size_t kept_toasts = 20;
    ToastIdentity identity_;
    std::mutex mutex_;
    std::deque<Ref<winrt::IToastNotification>> shown_;
};

}  // namespace

std::unique_ptr<ToastPresenter> make_desktop_toast_presenter(ToastIdentity identity) {
    return std::make_unique<WinRtPresenter>(std::move(identity));
}

}  // namespace mvn::notifications
