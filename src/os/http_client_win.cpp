#include <windows.h>
#include <winhttp.h>

#include <string>

#include "os/http_client.hpp"
#include "os/system_error.hpp"
#include "os/wide_win.hpp"

namespace mvn::os {
namespace {

// The system error text; WinHTTP's own codes are described by winhttp.dll, not the system.
std::string error_text(DWORD code) {
    const HMODULE module = GetModuleHandleW(L"winhttp.dll");
    if (code < WINHTTP_ERROR_BASE || code >= WINHTTP_ERROR_BASE + 200 || !module) return system_error_text(int(code));
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_HMODULE,
                                   module, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return system_error_text(int(code));
    return narrow(text) + " (os error " + std::to_string(code) + ")";
}

struct Handle {
    HINTERNET h = nullptr;
    ~Handle() {
        if (h) WinHttpCloseHandle(h);
    }
};

}  // namespace

std::expected<HttpResponse, std::string> http_get(const HttpRequest& request) {
    const auto fail = [&](const char* what) {
        const DWORD code = GetLastError();
        return std::unexpected("request to " + request.url + " failed: " + what + ": " + error_text(code));
    };
    const std::wstring url = widen(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return fail("invalid URL");
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return std::unexpected("request to " + request.url + " failed: only http and https are supported");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    const std::wstring agent = widen(request.user_agent);
    Handle session{WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0)};
    if (!session.h)  // before Windows 8.1
        session.h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session.h) return fail("WinHttpOpen");
    WinHttpSetTimeouts(session.h, 0, 0, 0, 0);  // no time-outs
    Handle connection{WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
    if (!connection.h) return fail("WinHttpConnect");
    Handle req{WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES,
                                  parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)};
    if (!req.h) return fail("WinHttpOpenRequest");

    DWORD security = 0;
    if (request.accept_invalid_certs)
        security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                    SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    if (request.accept_invalid_hostnames) security |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    if (security && !WinHttpSetOption(req.h, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof security))
        return fail("certificate options");
    std::string header_block;
    for (const auto& h : request.headers) header_block += h.name + ": " + h.value + "\r\n";
    if (!header_block.empty()) {
        const std::wstring wide = widen(header_block);
        if (!WinHttpAddRequestHeaders(req.h, wide.c_str(), static_cast<DWORD>(wide.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            return fail("request headers");
    }
    if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return fail("send");
    if (!WinHttpReceiveResponse(req.h, nullptr)) return fail("receive");

    HttpResponse response;
    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return fail("status");
    response.status = static_cast<int>(status);

    // One allocation for an announced length, as in the libcurl client.
    wchar_t length_text[32] = {};
    size = sizeof length_text;
    if (WinHttpQueryHeaders(req.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text, &size,
                            WINHTTP_NO_HEADER_INDEX)) {
        try {
            response.body.reserve(static_cast<std::size_t>(std::stoull(length_text)));
        } catch (const std::exception&) {
        }
    }
    try {
        for (;;) {
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(req.h, &available)) return fail("read");
            if (available == 0) break;
            const std::size_t old = response.body.size();
            response.body.resize(old + available);
            DWORD read = 0;
            if (!WinHttpReadData(req.h, response.body.data() + old, available, &read)) return fail("read");
            response.body.resize(old + read);
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected("out of memory while reading the answer of " + request.url);
    }
    return response;
}

}  // namespace mvn::os
