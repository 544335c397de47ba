#include "features/notifications/toast_handlers_win.hpp"

#include <objidl.h>

#include <atomic>
#include <utility>

#include "features/notifications/toast.hpp"
#include "os/hresult_win.hpp"
#include "util/callback_edge.hpp"

namespace mvn::notifications {

namespace {

// One delegate interface, plus IAgileObject and the free-threaded marshaler, so that COM hands
// the delegate to other apartments as it is rather than through a proxy back to this thread.
template <class Interface, class Args>
class Delegate final : public Interface {
public:
    Delegate(const IID& iid, std::function<void(Args*)> invoke) : iid_(iid), invoke_(std::move(invoke)) {
        CoCreateFreeThreadedMarshaler(static_cast<IUnknown*>(this), &marshaler_);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, iid_) || IsEqualIID(riid, __uuidof(IAgileObject))) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        if (marshaler_ && IsEqualIID(riid, __uuidof(IMarshal))) return marshaler_->QueryInterface(riid, out);
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(winrt::IToastNotification*, Args* args) override {
        return util::at_callback_edge("toast event", E_UNEXPECTED, [&] {
            invoke_(args);
            return S_OK;
        });
    }

private:
    ~Delegate() {
        if (marshaler_) marshaler_->Release();
    }

    const IID iid_;
    std::function<void(Args*)> invoke_;
    IUnknown* marshaler_ = nullptr;
    std::atomic<ULONG> references_{1};
};

}  // namespace

winrt::IToastActivatedHandler* make_toast_activated_handler(std::function<void()> on_activate) {
    // The click's own arguments (the toast's link) are not read: the closure already holds what
    // this toast is about.
    return new Delegate<winrt::IToastActivatedHandler, IInspectable>(
        winrt::iid_toast_activated_handler, [on_activate = std::move(on_activate)](IInspectable*) { on_activate(); });
}

winrt::IToastFailedHandler* make_toast_failed_handler() {
    return new Delegate<winrt::IToastFailedHandler, winrt::IToastFailedEventArgs>(
        winrt::iid_toast_failed_handler, [](winrt::IToastFailedEventArgs* args) {
            HRESULT code = E_FAIL;
            if (args) args->get_ErrorCode(&code);
            report_toast_failure("the system could not show the toast: " + os::hresult_text(code));
        });
}

}  // namespace mvn::notifications
