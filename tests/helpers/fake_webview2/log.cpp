// The call log: one JSON object per line, appended and closed at once so that a test can read
// the file at any moment and nothing is lost when the process ends abruptly.
#include <mutex>

#include "fake.hpp"
#include "os/wide_win.hpp"

namespace mvn::fake_webview2 {

namespace {

std::wstring log_path() {
    wchar_t buffer[2048];
    const DWORD n = GetEnvironmentVariableW(L"MVN_FAKE_WEBVIEW2_LOG", buffer, 2048);
    return n > 0 && n < 2048 ? std::wstring(buffer, n) : std::wstring();
}

}  // namespace

void record(const Json& line) {
    static const std::wstring path = log_path();
    static std::mutex mutex;
    if (path.empty()) return;
    const std::string bytes = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex);
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string text(LPCWSTR s) { return s ? os::narrow(s) : std::string(); }

LPWSTR co_string(std::string_view utf8) {
    const std::wstring wide = os::widen(utf8);
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    if (!out) return nullptr;
    wide.copy(out, wide.size());
    out[wide.size()] = L'\0';
    return out;
}

}  // namespace mvn::fake_webview2
