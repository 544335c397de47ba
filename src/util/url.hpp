#pragma once
// URLs as a browser holds them, on top of Boost.URL: parsed, normalised (lower-case scheme and
// host, escapes of unreserved characters decoded, dot segments resolved), with the few web rules Boost.URL leaves out
// (default ports, origins, IPv6 hosts in their shortest form).
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mvn::util {

// Boost.URL's parse_uri with what it gets wrong kept out: text with a character no URL may hold
// never reaches the parser (some such text trips its assertions), and an authority followed by a
// path without a leading "/" ("x://h:p/..", read as host "h", empty port, path "p/..") is no URL.
std::optional<boost::urls::url_view> parse_uri_text(std::string_view text);

// True when every character is one a URL may hold (RFC 3986: unreserved, reserved, "%").
bool uri_characters_only(std::string_view text);

// "." and ".." segments resolved as a browser resolves them ("%2e" counting as "."), keeping a
// trailing slash where a dot segment ended the path. Other percent-encoded bytes stay encoded.
// A path that does not begin with "/" is returned as it is.
std::string resolve_dot_segments(std::string_view encoded_path);

// Every "%" followed by two hex digits replaced by the byte it encodes; other text kept.
std::string percent_decoded(std::string_view text);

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
