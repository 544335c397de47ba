#pragma once
// The IUnknown half of a COM object of the shell's own that implements one interface.
#include <atomic>
#include <utility>

#include "webshell/win/backend_win.hpp"

namespace mvn::webshell::win {

// Derived : ComObject<Derived, Interface> implements Interface's own methods; this part answers
// for IUnknown and Interface and counts references. The count is atomic: WebView2 may keep and
// release the object from its own threads.
template <class Derived, class Interface>
class ComObject : public Interface {
public:
    // A new object, holding one reference for the caller.
    template <class... Args>
    static Com<Interface> make(Args&&... args) {
        Com<Interface> object;
        *object.put() = new Derived(std::forward<Args>(args)...);
        return object;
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
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace mvn::webshell::win
