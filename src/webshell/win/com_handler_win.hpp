#pragma once
// COM objects for WebView2's one-method handler interfaces, calling a C++ function.
#include <functional>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "util/callback_edge.hpp"
#include "webshell/win/com_object_win.hpp"

namespace mvn::webshell::win {

// Implements Interface (a handler whose only method is Invoke(Args...)) with a function.
// Handlers are called on the main thread, by WebView2's own frames: nothing the function
// throws goes past Invoke.
template <class Interface, class... Args>
class Handler final : public ComObject<Handler<Interface, Args...>, Interface> {
public:
    using Function = std::function<HRESULT(Args...)>;

    explicit Handler(Function function) : function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        return util::at_callback_edge(interface_name(), E_UNEXPECTED,
                                      [&] { return function_ ? function_(args...) : S_OK; });
    }

private:
    // The interface's name as the compiler mangles it ("44ICoreWebView2...Handler"), without
    // the length in front.
    static std::string_view interface_name() {
        std::string_view name = typeid(Interface).name();
        while (!name.empty() && name.front() >= '0' && name.front() <= '9') name.remove_prefix(1);
        return name;
    }

    Function function_;
};

}  // namespace mvn::webshell::win
