/*
 * The WinHTTP side of http_get. The URL is split into host, port and path. A session, a connection
 * and a request handle are then opened in that order. Certificate options and headers are applied
 * before the request is sent, and the status and body are read synchronously. Each step returns an
 * error naming the URL and the call that failed. The three handles live in one Connection, which
 * http_get owns, so they close when it returns, on success or failure.
 */
#include <algorithm>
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
    // Codes from WINHTTP_ERROR_BASE up to 199 above it take their text from winhttp.dll's message
    // table. Other codes, or a winhttp.dll not loaded, go to system_error_text. The suffix here is
    // decimal, not hex.
    const HMODULE module = GetModuleHandleW(L"winhttp.dll");
    if (code < WINHTTP_ERROR_BASE || code >= WINHTTP_ERROR_BASE + 200 || !module) return system_error_text(int(code));
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_HMODULE,
                                   module, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // A zero count leaves the text empty, and the check below falls back to the system text.
    std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return system_error_text(int(code));
    return narrow(text) + " (os error " + std::to_string(code) + ")";
}

// Non-copyable, so each handle is closed exactly once, by its one owner.
struct Handle {
    HINTERNET h = nullptr;
    Handle() = default;
    explicit Handle(HINTERNET handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h) WinHttpCloseHandle(h);
    }
};

using Failure = std::unexpected<std::string>;

// Reads the thread's last error at once, before anything else can overwrite it.
Failure fail(const HttpRequest& request, const char* what) {
    // The error text of whichever WinHTTP call failed just before.
    const DWORD code = GetLastError();
    return std::unexpected("request to " + request.url + " failed: " + what + ": " + error_text(code));
}

struct Target {
    std::wstring host;
    std::wstring path;
    INTERNET_PORT port = 0;
    bool secure = false;
};

std::expected<Target, std::string> crack_url(const HttpRequest& request) {
    const std::wstring url = widen(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return fail(request, "invalid URL");
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return std::unexpected("request to " + request.url + " failed: only http and https are supported");
    Target target;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                  std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.path.empty()) target.path = L"/";
    target.port = parts.nPort;
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return target;
}

// The three handles of one request; closed in reverse order of opening.
struct Connection {
    // Members are destroyed in reverse declaration order, so request closes first and session
    // last.
    Handle session;
    Handle connection;
    Handle request;
};

std::expected<void, std::string> open_request(const HttpRequest& request, const Target& target, Connection& c) {
    const std::wstring agent = widen(request.user_agent);
    if (!request.proxy.empty()) {
        // WinHTTP separates the bypass hosts with ';'.
        std::string bypass = request.no_proxy;
        // "a,b" becomes "a;b".
        std::ranges::replace(bypass, ',', ';');
        // An http proxy is named by host:port alone, the form every WinHTTP takes.
        const std::string_view named = std::string_view(request.proxy).starts_with("http://")
                                           ? std::string_view(request.proxy).substr(7)
                                           : std::string_view(request.proxy);
        const std::wstring proxy = widen(std::string(named.substr(0, named.find('/')))), bypass_list = widen(bypass);
        c.session.h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                  bypass_list.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass_list.c_str(), 0);
    } else {
        c.session.h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
    }
    // The fallback is used only without a named proxy; the named-proxy open is not retried.
    if (!c.session.h && request.proxy.empty())  // before Windows 8.1
        c.session.h = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
    if (!c.session.h) return fail(request, "WinHttpOpen");
    // The four zeros are the resolve, connect, send and receive limits; zero means wait
    // indefinitely.
    WinHttpSetTimeouts(c.session.h, 0, 0, 0, 0);  // no time-outs
    // No network traffic happens yet; the connection is made when the request is sent.
    c.connection.h = WinHttpConnect(c.session.h, target.host.c_str(), target.port, 0);
    if (!c.connection.h) return fail(request, "WinHttpConnect");
    // The path carries the query too. WINHTTP_FLAG_SECURE selects TLS for https.
    c.request.h = WinHttpOpenRequest(c.connection.h, L"GET", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, target.secure ? WINHTTP_FLAG_SECURE : 0);
    if (!c.request.h) return fail(request, "WinHttpOpenRequest");
    return {};
}

// Certificate options and headers, then the request and the answer's headers.
std::expected<void, std::string> send_request(const HttpRequest& request, HINTERNET req) {
    // With neither option set, security stays 0 and WinHttpSetOption is not called, so WinHTTP's
    // default checks apply.
    DWORD security = 0;
    if (request.accept_invalid_certs)
        security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                    SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    if (request.accept_invalid_hostnames) security |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    if (security && !WinHttpSetOption(req, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof security))
        return fail(request, "certificate options");
    std::string header_block;
    // Each header becomes "Name: value\r\n", and all are added in one call. With ADD|REPLACE, a
    // header already present takes the given value instead of being doubled.
    for (const auto& h : request.headers) header_block += h.name + ": " + h.value + "\r\n";
    if (!header_block.empty()) {
        const std::wstring wide = widen(header_block);
        if (!WinHttpAddRequestHeaders(req, wide.c_str(), static_cast<DWORD>(wide.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            return fail(request, "request headers");
    }
    if (!WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return fail(request, "send");
    // This waits for the answer's headers; a failure here means no answer arrived.
    if (!WinHttpReceiveResponse(req, nullptr)) return fail(request, "receive");
    return {};
}

std::expected<HttpResponse, std::string> read_response(const HttpRequest& request, HINTERNET req) {
    HttpResponse response;
    DWORD status = 0, size = sizeof status;
    // FLAG_NUMBER returns the status as a DWORD in status.
    if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return fail(request, "status");
    response.status = static_cast<int>(status);

    // One allocation for an announced length, as in the libcurl client.
    wchar_t length_text[32] = {};
    // size counts bytes, so the buffer takes up to 31 wide characters and a NUL.
    size = sizeof length_text;
    if (WinHttpQueryHeaders(req, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text, &size,
                            WINHTTP_NO_HEADER_INDEX)) {
        try {
            // stoull's invalid_argument or out_of_range and reserve's length_error or bad_alloc
            // are all ignored; the body then grows as data arrives.
            response.body.reserve(static_cast<std::size_t>(std::stoull(length_text)));
        } catch (const std::exception&) {
        }
    }
    try {
        // Each pass grows the body by the amount available, reads into the new tail, then trims it
        // to what was read. Zero available marks the end of the body.
        for (;;) {
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(req, &available)) return fail(request, "read");
            if (available == 0) break;
            const std::size_t old = response.body.size();
            response.body.resize(old + available);
            DWORD read = 0;
            if (!WinHttpReadData(req, response.body.data() + old, available, &read)) return fail(request, "read");
            response.body.resize(old + read);
        }
    } catch (const std::bad_alloc&) {
        // A failing resize ends here and does not escape http_get.
        return std::unexpected("out of memory while reading the answer of " + request.url);
    }
    return response;
}

}  // namespace

// Connection is declared here so its handles stay open through read_response and close only when
// http_get returns.
std::expected<HttpResponse, std::string> http_get(const HttpRequest& request) {
    const auto target = crack_url(request);
    if (!target) return std::unexpected(target.error());
    Connection connection;
    if (auto opened = open_request(request, *target, connection); !opened) return std::unexpected(opened.error());
    if (auto sent = send_request(request, connection.request.h); !sent) return std::unexpected(sent.error());
    return read_response(request, connection.request.h);
}

}  // namespace mvn::os
