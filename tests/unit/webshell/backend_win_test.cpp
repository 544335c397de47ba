// The Win32 backend under Wine, without a web engine: the loop with work posted from another
// thread, a window whose web view cannot be made, the opener's refusal of what is no URL,
// window icons and the failure texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "webshell/platform_backend.hpp"
#include "webshell/win/backend_win.hpp"
#include "webshell/win/web_view_handlers_win.hpp"

namespace {

using namespace mvn::webshell;
using ::testing::HasSubstr;

// Makes the platform backend with this identifier and an empty second argument; a failure is
// recorded with its text and becomes nullptr so that callers can ASSERT on it.
std::unique_ptr<Backend> make_backend() {
    auto backend = make_platform_backend("com.murmelvane.test-backend", "");
    if (!backend) ADD_FAILURE() << backend.error();
    return backend ? std::move(*backend) : nullptr;
}

TEST(WinBackendLoop, WorkPostedFromAnotherThreadRunsOnTheLoopInOrderUntilQuit) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    // Taken before run because the loop is expected to run on this same thread, so every posted
    // job must see this id.
    const auto loop_thread = std::this_thread::get_id();
    std::vector<int> order;
    bool all_on_loop = true;
    backend->run([&] {
        // The join happens inside the run callback, so all 200 posts are queued before the loop
        // dispatches any of them.
        std::thread poster([&] {
            for (int i = 0; i < 200; ++i)
                backend->post([&, i] {
                    order.push_back(i);
                    all_on_loop = all_on_loop && std::this_thread::get_id() == loop_thread;
                    // The last job quits, so run returns only after all 200 jobs have run; the
                    // check below then confirms they ran in posting order.
                    if (i == 199) backend->quit();
                });
        });
        poster.join();
    });
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(all_on_loop);
}

// Posted work runs inside the loop window's procedure, under the system's message dispatch:
// whatever it throws stops there with one line, and the loop and the work after it go on.
TEST(WinBackendLoop, WorkThatThrowsAnythingIsLoggedAndTheLoopGoesOn) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    std::vector<int> ran;
    ::testing::internal::CaptureStderr();
    backend->run([&] {
        // Two different kinds of throw: a std::exception, whose what() text is logged, and an int,
        // which is logged with the fixed text for unknown types.
        backend->post([] { throw std::runtime_error("posted failure"); });
        backend->post([] { throw 42; });
        backend->post([&] {
            ran.push_back(3);
            backend->quit();
        });
    });
    // Exactly two lines are logged, one per throw, each giving the callback's name and the
    // exception text; the third job still runs and its quit is what ends run.
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran, std::vector<int>{3});
    EXPECT_EQ(lines,
              "[shell] 回调 posted work 中的异常已拦截，程序继续运行：posted failure\n"
              "[shell] 回调 posted work 中的异常已拦截，程序继续运行：an exception of unknown type\n");
}

// WebView2 calls the handlers from its own frames: nothing thrown gets past Invoke.
TEST(WinBackendHandlers, AnExceptionInAWebViewHandlerEndsAtInvokeWithOneLine) {
    // The lambda throws, so Invoke must catch the exception and return E_UNEXPECTED instead of
    // letting it reach the caller's frames.
    auto handler = win::NavigationStarting::make([](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) -> HRESULT {
        throw std::runtime_error("handler failure");
    });
    ::testing::internal::CaptureStderr();
    // Null arguments are enough, since the lambda never reads them.
    EXPECT_EQ(handler->Invoke(nullptr, nullptr), E_UNEXPECTED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[shell] 回调 ICoreWebView2NavigationStartingEventHandler 中的异常已拦截，程序继续运行：handler failure\n");
}

TEST(WinBackendWindow, WithoutTheLoaderBesideTheProgramCreationFailsAndLeavesNoWindow) {
    // Where the loader is expected to sit; the test depends on it being absent there and checks
    // that before going on.
    auto loader = win::loader_path();
    ASSERT_TRUE(loader);
    ASSERT_FALSE(std::filesystem::exists(*loader)) << "this test needs no WebView2Loader.dll beside unit_tests.exe";
    auto backend = make_backend();
    ASSERT_TRUE(backend);

    bool destroyed = false;
    // Starts out as an error, so the assertions below fail if run never calls the callback.
    Result<std::shared_ptr<Window>> window = std::unexpected(std::string("not run"));
    backend->run([&] {
        WindowOptions options;
        options.label = "main";
        options.title = "Murmelvane 加载器测试";
        options.url = "https://app.murmelvane.com/";
        // Set so the test can see whether a destroyed notice comes for a window that never came
        // up.
        options.on_destroyed = [&] { destroyed = true; };
        window = backend->create_window(std::move(options));
        backend->quit();
    });
    ASSERT_FALSE(window);
    EXPECT_THAT(window.error(), HasSubstr("WebView2Loader.dll"));
    EXPECT_THAT(window.error(), HasSubstr("(os error 126)"));  // ERROR_MOD_NOT_FOUND
    EXPECT_FALSE(destroyed) << "a window that never came up is not announced as destroyed";
    // With the identifier used as the class name and the title set above, no top-level window is
    // left after the failed creation.
    EXPECT_EQ(FindWindowW(L"com.murmelvane.test-backend", L"Murmelvane 加载器测试"), nullptr);
}

TEST(WinBackendOpener, WhatIsNoAbsoluteUrlNeverReachesTheShell) {
    auto backend = make_backend();
    ASSERT_TRUE(backend);
    // Windows paths written with both slash styles, a bare file name, empty text and a relative
    // path: each must be refused as not an absolute URL.
    for (const char* target : {"C:\\Windows\\System32\\notepad.exe", "c:/windows/system32/notepad.exe",
                               "notepad.exe", "", "/o/chat/42"}) {
        auto opened = backend->open_url(target);
        ASSERT_FALSE(opened) << target;
        EXPECT_THAT(opened.error(), HasSubstr("not an absolute URL")) << target;
    }
}

TEST(WinBackendIcon, PixelsKeepTheirColoursAndAlpha) {
    // Red, green, blue, half-transparent white: RGBA in, BGRA in the icon's bitmap.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    // A 2×2 image needs 2×2×4 = 16 bytes, which the vector holds.
    HICON icon = win::icon_from_image(Image{rgba, 2, 2});
    ASSERT_TRUE(icon);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = 2;
    // A negative height asks GetDIBits for the rows top-down, in the same order the pixels were
    // given.
    format.bmiHeader.biHeight = -2;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(16);
    HDC screen = GetDC(nullptr);
    // Reads both rows of the colour bitmap as 32-bit pixels; every handle is released before the
    // asserts, so an early ASSERT return leaks none of them.
    const int rows = GetDIBits(screen, info.hbmColor, 0, 2, bgra.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    ASSERT_EQ(rows, 2);
    // In each pixel the first and third bytes swap places, while green and alpha stay where they
    // were.
    EXPECT_EQ(bgra, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 128}));

    // Twelve bytes hold three pixels, one short of the four a 2×2 image needs, so no icon is made.
    EXPECT_EQ(win::icon_from_image(Image{std::span(rgba).first(12), 2, 2}), nullptr) << "too few pixels";
}

TEST(WinBackendFailureText, NamesTheCauseInWordsAndTheHresultWithItsSystemText) {
    struct Case {
        HRESULT hr;
        const char* words;
        const char* code;
    };
    // Each HRESULT comes with words the text must contain and its code as eight upper-case hex
    // digits followed by a colon and a space.
    const Case cases[] = {
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "the Microsoft Edge WebView2 Runtime is not installed",
         "HRESULT 0x80070002: "},
        {HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED), "WebView2 Runtime has been uninstalled", "HRESULT 0x8007064E: "},
        {E_ACCESSDENIED, "data folder", "HRESULT 0x80070005: "},
        {E_FAIL, "could not start", "HRESULT 0x80004005: "},
        {static_cast<HRESULT>(0x80040154), "WebView2 refused", "HRESULT 0x80040154: "},
    };
    for (const Case& c : cases) {
        // The first argument names what failed and opens the text.
        const std::string text = win::web_view_failure_text("the web view environment", c.hr);
        EXPECT_THAT(text, HasSubstr("the web view environment could not be made: ")) << text;
        EXPECT_THAT(text, HasSubstr(c.words)) << text;
        EXPECT_THAT(text, HasSubstr(c.code)) << text;
    }
    // The system's own words follow the code.
    EXPECT_THAT(win::hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
                ::testing::Not(HasSubstr("has no description")));
}

// A missing or broken runtime is something the user can mend: they are told, in Chinese, what
// to install and where. Other causes have no such words.
TEST(WinBackendFailureText, AMissingOrBrokenRuntimeGetsAdviceInChineseWithTheDownloadPage) {
    const std::string page = "https://developer.microsoft.com/microsoft-edge/webview2/";
    struct Case {
        HRESULT hr;
        const char* words;  // nullptr: no advice
    };
    // Not-found, uninstalled and E_FAIL get advice; the other codes get empty text.
    const Case cases[] = {
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "本机没有安装 Microsoft Edge WebView2 运行时"},
        {HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED), "运行时已被卸载"},
        {E_FAIL, "无法启动，可能已损坏"},
        {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr},
        {E_ACCESSDENIED, nullptr},
        {static_cast<HRESULT>(0x80040154), nullptr},
    };
    for (const Case& c : cases) {
        const std::string advice = win::runtime_advice(c.hr);
        if (!c.words) {
            // On failure the code is printed in hex to show which case produced advice when it
            // should have produced none.
            EXPECT_EQ(advice, "") << std::hex << c.hr;
            continue;
        }
        EXPECT_THAT(advice, HasSubstr(c.words)) << advice;
        // Every piece of advice names the evergreen edition and includes the download page.
        EXPECT_THAT(advice, HasSubstr("常青版（Evergreen）")) << advice;
        EXPECT_THAT(advice, HasSubstr(page)) << advice;
    }
}

}  // namespace
