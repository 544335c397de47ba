#pragma once
// A small blocking HTTP client (GET only), enough for the update check and the package
// download: libcurl on Linux, WinHTTP on Windows. Redirects are followed (http and https only);
// the system's or the environment's proxy settings apply unless the request names a proxy. No time-out is set.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace mvn::os {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string url;
    std::vector<HttpHeader> headers;
    std::string user_agent;
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
    // A proxy ("host:port" or "http://host:port") instead of the system's, and the hosts reached
    // without it (comma-separated); empty: the system's settings.
    std::string proxy;
    std::string no_proxy;
};

struct HttpResponse {
    int status = 0;
    // The whole body, read into one buffer (reserved up front when the length is announced).
    std::vector<std::uint8_t> body;
};

// Fails only when no answer arrives (connection, TLS, protocol); any status is an answer.
// The error text names the URL's host and what went wrong.
std::expected<HttpResponse, std::string> http_get(const HttpRequest& request);

}  // namespace mvn::os
