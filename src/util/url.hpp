#pragma once
// URLs as a browser holds them, on top of Boost.URL: parsed, normalised (lower-case scheme and
// host, percent-encoding and dot segments tidied), with the few web rules Boost.URL leaves out
// (default ports, origins, IPv6 hosts in their shortest form).
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mvn::util {

// An absolute URL (scheme required, fragment allowed), normalised. A port above 65535 is an error.
std::expected<boost::urls::url, std::string> parse_url(std::string_view text);

// The port a scheme uses when its URL names none: http/ws 80, https/wss 443, ftp 21.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The port the URL writes out, unless it is empty or the scheme's default.
std::optional<std::uint16_t> non_default_port(const boost::urls::url_view& url);

// The host as a browser serialises it: a name or IPv4 address as the URL holds it, an IPv6
// address in brackets in its shortest lower-case form. Empty when the URL has no host.
std::string url_host(const boost::urls::url_view& url);

// "scheme://host" plus ":port" when the port is not the scheme's default; nothing after it.
// Empty when the URL has no host.
std::string url_origin(const boost::urls::url_view& url);

}  // namespace mvn::util
