// Windows toasts: the click and failure delegates the system calls back, and a toast raised where
// WinRT has no toasts (Wine), which fails with a line that says why.
#include <windows.h>
#include <objidl.h>

#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "features/notifications/notify_command.hpp"
#include "features/notifications/toast.hpp"
#include "features/notifications/toast_handlers_win.hpp"
#include "util/diagnostic.hpp"
#include "webshell/backend_memory.hpp"

namespace {

using namespace mvn::notifications;
using namespace mvn::webshell;

// What the system passes to a click: IToastActivatedEventArgs with whatever it was launched with.
struct ActivatedArgs final : winrt::IToastActivatedEventArgs {
    // Lives on the test's stack, so AddRef and Release keep no count. get_Arguments hands nothing
    // out, and the click is expected to open the toast's own route regardless.
    explicit ActivatedArgs(std::wstring arguments) : arguments(std::move(arguments)) {}
    std::wstring arguments;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING*) override { return E_NOTIMPL; }
};

struct FailedArgs final : winrt::IToastFailedEventArgs {
    // Only get_ErrorCode works; it gives the failure handler the code this object was built with.
    explicit FailedArgs(HRESULT code) : code(code) {}
    HRESULT code;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* value) override {
        *value = code;
        return S_OK;
    }
};

// Hands every toast's click to the real activation delegate, as the toast would.
struct DelegatePresenter : ToastPresenter {
    // Holds the reference returned by make_toast_activated_handler and gives it back on
    // destruction.
    winrt::IToastActivatedHandler* handler = nullptr;
    ~DelegatePresenter() override {
        if (handler) handler->Release();
    }
    Result<> present(const Toast&, std::function<void()> on_activate) override {
        // The real delegate wraps on_activate, so invoking it runs whatever click action
        // show_toast built.
        handler = make_toast_activated_handler(std::move(on_activate));
        return {};
    }
};

// Each case builds a fresh app with a hidden main window on the inbox URL. A click must show the
// window on the toast's route, or, with no route, leave the URL as it was. The system's arguments,
// whether absent, empty or naming another route, have no effect.
TEST(WinToastActivation, AClickOpensTheToastsOwnRouteWhateverTheSystemPasses) {
    const struct {
        std::optional<std::string> route;
        const wchar_t* system_arguments;  // null: no arguments object at all
        std::string url_after;
    } cases[] = {
        {"/o/task/42", nullptr, "https://app.murmelvane.com/o/task/42"},
        {"/o/task/42", L"", "https://app.murmelvane.com/o/task/42"},
        {"/o/doc/7/rev", L"murmelvane://o/other/1", "https://app.murmelvane.com/o/doc/7/rev"},
        {std::nullopt, L"route=/o/task/9", "https://app.murmelvane.com/inbox?tab=2#latest"},
    };
    for (const auto& c : cases) {
        auto backend = std::make_shared<MemoryBackend>();
        auto context = assemble_context(context_data());
        ASSERT_TRUE(context);
        auto built = AppBuilder().build(*context, backend, {"murmelvane"});
        ASSERT_TRUE(built && built->app);
        App app = *built->app;
        WindowOptions options;
        options.label = "main";
        options.url = "https://app.murmelvane.com/inbox?tab=2#latest";
        // Starting hidden makes the window becoming visible the sign that the click was handled.
        options.visible = false;
        ASSERT_TRUE(app.create_window(std::move(options)));
        auto main = backend->window("main");

        DelegatePresenter presenter;
        show_toast(app, presenter, Toast{"t", "b", c.route});
        ASSERT_TRUE(presenter.handler);
        std::optional<ActivatedArgs> args;
        // With no arguments in the case, Invoke receives a null pointer instead of an object.
        if (c.system_arguments) args.emplace(c.system_arguments);
        // The notification machinery calls on a thread of its own.
        std::thread([&] { presenter.handler->Invoke(nullptr, args ? &*args : nullptr); }).join();
        // The click ran on another thread, and its effect is awaited here through the backend's
        // own loop.
        EXPECT_TRUE(backend->run_until([&] { return main->is_visible(); })) << c.url_after;
        EXPECT_EQ(main->url(), c.url_after);
    }
}

// For each case both the result and the out pointer are checked, and each interface obtained is
// released. The final Release calls returning 0 therefore show that the counts balance.
TEST(WinToastDelegates, AreAgileAndAnswerOnlyTheirOwnInterfaces) {
    winrt::IToastActivatedHandler* activated = make_toast_activated_handler([] {});
    winrt::IToastFailedHandler* failed = make_toast_failed_handler();
    const struct {
        IUnknown* handler;
        IID iid;
        HRESULT answer;
    } cases[] = {
        {activated, __uuidof(IUnknown), S_OK},
        {activated, winrt::iid_toast_activated_handler, S_OK},
        {activated, __uuidof(IAgileObject), S_OK},
        {activated, __uuidof(IMarshal), S_OK},
        {activated, winrt::iid_toast_failed_handler, E_NOINTERFACE},
        {activated, winrt::iid_toast_dismissed_handler, E_NOINTERFACE},
        {failed, winrt::iid_toast_failed_handler, S_OK},
        {failed, __uuidof(IAgileObject), S_OK},
        {failed, winrt::iid_toast_activated_handler, E_NOINTERFACE},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        void* out = nullptr;
        EXPECT_EQ(cases[i].handler->QueryInterface(cases[i].iid, &out), cases[i].answer) << "case " << i;
        // On any refusal the out pointer must stay null.
        EXPECT_EQ(out != nullptr, cases[i].answer == S_OK) << "case " << i;
        if (out) static_cast<IUnknown*>(out)->Release();
    }
    EXPECT_EQ(activated->Release(), 0u);
    EXPECT_EQ(failed->Release(), 0u);
}

TEST(WinToastDelegates, AFailedToastWritesTheFailureLineWithTheSystemsReason) {
    winrt::IToastFailedHandler* failed = make_toast_failed_handler();
    // The expected line is the shared prefix, then the system's message for this code, then the
    // code in eight uppercase hex digits.
    FailedArgs args(HRESULT(0x80040154));
    testing::internal::CaptureStderr();
    failed->Invoke(nullptr, &args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              mvn::util::diagnostic_line("toast 显示失败（未注册 AUMID 时属预期）：the system could not show the toast: "
                                     "Class not registered (os error 0x80040154)") +
                  "\n");
    // Gives back the only reference the test holds.
    failed->Release();
}

TEST(WinToastPresenter, WhereWinRtHasNoToastsTheFailureNamesTheCallAndItsReason) {
    // No icon is given. On a Windows with toasts the call may succeed, and then nothing is
    // checked.
    auto presenter = make_desktop_toast_presenter({"Murmelvane", "com.murmelvane.test", std::nullopt});
    auto shown = presenter->present({"<标题> & \"引号\"", "正文", "/o/task/42"}, [] {});
    // A Windows with toasts shows it; Wine has no toast classes and must say so readably.
    if (!shown) {
        // Requires "call: reason (os error 0xXXXXXXXX)": a non-space start, a reason beginning
        // with a letter, and eight uppercase hex digits at the end.
        EXPECT_TRUE(std::regex_search(shown.error(), std::regex(R"(^\S.*: [A-Za-z].* \(os error 0x[0-9A-F]{8}\)$)")))
            << shown.error();
        EXPECT_THAT(shown.error(), testing::Not(testing::HasSubstr("Unknown error")));
    }
}

}  // namespace
