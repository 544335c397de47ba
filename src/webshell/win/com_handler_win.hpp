#pragma once
// COM objects for WebView2's one-method handler interfaces, calling a C++ function.
#include <atomic>
#include <functional>
#include <utility>

#include "webshell/win/backend_win.hpp"

namespace mvn::webshell::win {

// Implements Interface (a handler whose only method is Invoke(Args...)) with a function.
// Handlers are called on the main thread; the reference count is atomic all the same, since
// WebView2 may release them from its own threads.
template <class Interface, class... Args>
class Handler final : public Interface {
public:
    using Function = std::function<HRESULT(Args...)>;

    // A new handler, holding one reference for the caller.
    static Com<Interface> make(Function function) {
        Com<Interface> handler;
        *handler.put() = new Handler(std::move(function));
        return handler;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Interface))) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_ ? function_(args...) : S_OK; }

private:
    explicit Handler(Function function) : function_(std::move(function)) {}
    std::atomic<ULONG> references_{1};
    Function function_;
};

}  // namespace mvn::webshell::win
