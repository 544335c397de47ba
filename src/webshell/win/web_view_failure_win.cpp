// Why a web view could not be made, told so that the user knows what to do: the causes WebView2
// documents get their own words; every text ends with the HRESULT and the system's text for it.
#include "webshell/win/backend_win.hpp"

namespace mvn::webshell::win {

namespace {

// HRESULT_FROM_WIN32 as a constant (the header's is a function).
constexpr HRESULT from_win32(DWORD error) {
    return static_cast<HRESULT>((error & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000);
}

constexpr const char* runtime_download = "https://developer.microsoft.com/microsoft-edge/webview2/";

std::string cause(HRESULT hr) {
    switch (hr) {
    case from_win32(ERROR_FILE_NOT_FOUND):
        return std::string("the Microsoft Edge WebView2 Runtime is not installed; install it from ") +
               runtime_download + " and start Murmelvane again";
    case from_win32(ERROR_PRODUCT_UNINSTALLED):
        return std::string("the Microsoft Edge WebView2 Runtime has been uninstalled; install it again from ") +
               runtime_download;
    case from_win32(ERROR_FILE_EXISTS):
    case E_ACCESSDENIED:
        return "its data folder under the local application data folder cannot be created";
    case from_win32(ERROR_INVALID_STATE):
        return "another web view of Murmelvane uses its data folder with other settings; close Murmelvane "
               "completely and start it again";
    case from_win32(ERROR_DISK_FULL):
        return "too many versions of the Microsoft Edge WebView2 Runtime are in use; restart Windows";
    case CO_E_NOTINITIALIZED:
    case RPC_E_CHANGED_MODE:
        return "COM is not set up for it on the main thread";
    case E_FAIL:
        return "the Microsoft Edge WebView2 Runtime could not start";
    default:
        return "WebView2 refused";
    }
}

}  // namespace

std::string runtime_advice(HRESULT hr) {
    const std::string download = std::string("请从微软官网下载并安装“常青版（Evergreen）”Microsoft Edge WebView2 运行时：\n") +
                                 runtime_download + "\n安装完成后重新启动 Murmelvane。";
    switch (hr) {
    case from_win32(ERROR_FILE_NOT_FOUND):
        return "本机没有安装 Microsoft Edge WebView2 运行时，Murmelvane 需要它来显示窗口。\n\n" + download;
    case from_win32(ERROR_PRODUCT_UNINSTALLED):
        return "Microsoft Edge WebView2 运行时已被卸载，Murmelvane 需要它来显示窗口。\n\n" + download;
    case E_FAIL:
        return "Microsoft Edge WebView2 运行时无法启动，可能已损坏。\n\n" + download;
    default:
        return {};
    }
}

std::string web_view_failure_text(std::string_view step, HRESULT hr) {
    return std::string(step) + " could not be made: " + cause(hr) + " (" + hresult_text(hr) + ")";
}

}  // namespace mvn::webshell::win
