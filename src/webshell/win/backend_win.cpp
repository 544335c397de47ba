// The Win32 backend: its windows and trays, the pre-exit clean-up, and the factory.
#include <objbase.h>

#include <algorithm>
#include <cstdio>

#include "os/executable_path.hpp"
#include "os/wide_win.hpp"
#include "webshell/platform_backend.hpp"
#include "webshell/win/network_win.hpp"
#include "webshell/win/tray_win.hpp"
#include "webshell/win/window_win.hpp"

namespace mvn::webshell::win {

WinBackend::WinBackend(HINSTANCE instance, std::string identifier)
    : instance_(instance),
      identifier_(std::move(identifier)),
      window_class_(os::widen(identifier_)),
      loop_class_(os::widen(identifier_ + "-loop")),
      main_thread_(std::this_thread::get_id()) {}

WinBackend::~WinBackend() {
    // Windows, COM objects and the loop window belong to the main thread; a last reference
    // dropped elsewhere (a background task outliving the loop) leaves them to the process's end.
    if (std::this_thread::get_id() != main_thread_) return;
    auto windows = std::move(windows_);
    windows.clear();
    network_watches_.clear();
    environment_.reset();
    if (loop_window_) DestroyWindow(loop_window_);
    CoUninitialize();
}

Result<std::shared_ptr<Window>> WinBackend::create_window(WindowOptions options) {
    auto window = std::make_shared<WinWebWindow>(*this, std::move(options));
    windows_.push_back(window);
    if (auto built = window->build(); !built) {
        window_destroyed(window.get());
        return std::unexpected(built.error());
    }
    return window;
}

void WinBackend::window_destroyed(WinWebWindow* window) {
    std::erase_if(windows_, [window](const auto& w) { return w.get() == window; });
}

Result<std::unique_ptr<Tray>> WinBackend::create_tray(TrayOptions options) { return make_tray(std::move(options)); }

void WinBackend::pre_exit_cleanup() {
    for (const auto& window : windows_) {
        (void)window->hide();
        window->close_web_view();
    }
    remove_tray_icons();
    GdiFlush();
}

std::string hresult_text(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return std::string("HRESULT ") + code + ": " + (text.empty() ? "the system has no description of it" : os::narrow(text));
}

std::string take_string(LPWSTR text) {
    if (!text) return {};
    std::string utf8 = os::narrow(text);
    CoTaskMemFree(text);
    return utf8;
}

Result<std::filesystem::path> loader_path() {
    auto program = os::executable_path();
    if (!program) return std::unexpected(program.error());
    return program->parent_path() / webview2::loader_file_name;
}

}  // namespace mvn::webshell::win

namespace mvn::webshell {

// WebView2 asks NavigationStarting before the top-level document's request (frames have their own
// event), so each window's on_navigation already decides in time: the service domain is not needed.
Result<std::unique_ptr<Backend>> make_platform_backend(std::string_view app_identifier, std::string_view) {
    // Pixels are the monitor's own, on every monitor (the manifest says so too; this covers a
    // program started without it). Looked up: older systems lack the call.
    using SetAwareness = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll"))
        if (auto set = reinterpret_cast<SetAwareness>(
                reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext"))))
            set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    // WebView2 and the shell's COM calls want a single-threaded apartment on the main thread.
    if (const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); FAILED(hr))
        return std::unexpected("COM could not be set up on the main thread (" + win::hresult_text(hr) + ")");

    auto backend = std::make_unique<win::WinBackend>(GetModuleHandleW(nullptr), std::string(app_identifier));
    if (auto started = backend->start(); !started) return std::unexpected(started.error());
    return backend;
}

}  // namespace mvn::webshell
