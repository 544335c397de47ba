#pragma once
// COM objects for WebView2's one-method handler interfaces, calling a C++ function.
#include <functional>
#include <utility>

#include "webshell/win/com_object_win.hpp"

namespace mvn::webshell::win {

// Implements Interface (a handler whose only method is Invoke(Args...)) with a function.
// Handlers are called on the main thread.
template <class Interface, class... Args>
class Handler final : public ComObject<Handler<Interface, Args...>, Interface> {
public:
    using Function = std::function<HRESULT(Args...)>;

    explicit Handler(Function function) : function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_ ? function_(args...) : S_OK; }

private:
    Function function_;
};

}  // namespace mvn::webshell::win
