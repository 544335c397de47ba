#include "util/url.hpp"

#include <boost/url/parse.hpp>
#include <charconv>

namespace mvn::util {

namespace urls = boost::urls;

namespace {

// Boost.URL answers 0 for a port it cannot represent; read the digits ourselves.
std::optional<std::uint32_t> port_value(const urls::url_view& url) {
    if (!url.has_port() || url.port().empty()) return std::nullopt;
    const auto text = url.port();
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value > 65535) return 65536;
    return value;
}

}  // namespace

std::expected<urls::url, std::string> parse_url(std::string_view text) {
    auto parsed = urls::parse_uri(text);
    if (!parsed) return std::unexpected("not an absolute URL: " + parsed.error().message());
    urls::url url(*parsed);
    url.normalize();
    if (auto port = port_value(url); port && *port > 65535) return std::unexpected("port out of range");
    return url;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

std::optional<std::uint16_t> non_default_port(const urls::url_view& url) {
    const auto port = port_value(url);
    if (!port || *port > 65535) return std::nullopt;
    if (default_port(url.scheme()) == *port) return std::nullopt;
    return static_cast<std::uint16_t>(*port);
}

std::string url_host(const urls::url_view& url) {
    if (!url.has_authority()) return {};
    if (url.host_type() == urls::host_type::ipv6) return "[" + url.host_ipv6_address().to_string() + "]";
    return std::string(url.encoded_host());
}

std::string url_origin(const urls::url_view& url) {
    auto host = url_host(url);
    if (host.empty()) return {};
    std::string origin = std::string(url.scheme()) + "://" + host;
    if (auto port = non_default_port(url)) origin += ":" + std::to_string(*port);
    return origin;
}

}  // namespace mvn::util
