#include "util/url.hpp"

#include <boost/url/parse.hpp>
#include <algorithm>
#include <charconv>
#include <vector>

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

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool is_single_dot(std::string_view segment) { return segment == "." || lower(segment) == "%2e"; }

bool is_double_dot(std::string_view segment) {
    const std::string s = lower(segment);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte that a "%" at text[i] encodes, when two hex digits follow it.
std::optional<char> escape_at(std::string_view text, std::size_t i) {
    if (text[i] != '%' || i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    return char(high * 16 + low);
}

bool is_unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Escapes in upper case, and those of unreserved characters decoded: the only rewriting that
// keeps a path meaning the same to every server. Boost.URL's own normalisation also decodes
// reserved characters ("%2F" becomes "/", and new dot segments appear), so the path loaded
// would not be the path checked.
std::string normalize_escapes(std::string_view path) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = escape_at(path, i);
        if (!byte) {
            out += path[i];
        } else if (is_unreserved(*byte)) {
            out += *byte;
            i += 2;
        } else {
            out += '%';
            out += digits[static_cast<unsigned char>(*byte) >> 4];
            out += digits[static_cast<unsigned char>(*byte) & 15];
            i += 2;
        }
    }
    return out;
}

}  // namespace

bool uri_characters_only(std::string_view text) {
    constexpr std::string_view marks = "-._~:/?#[]@!$&'()*+,;=%";
    for (char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && marks.find(c) == std::string_view::npos) return false;
    }
    return true;
}

namespace {

// Boost.URL asserts on a scheme followed by nothing but "?" or "#" ("a:?", "a:#").
bool trips_parser_assertion(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const auto rest = text.substr(colon + 1);
    return rest == "?" || rest == "#";
}

// "[" and "]" belong to an IPv6 host only: elsewhere (a path, "x:]") they trip the parser's
// assertions too.
bool brackets_only_in_authority(std::string_view text) {
    std::size_t authority_begin = 0, authority_end = 0;
    const auto colon = text.find(':');
    if (colon != std::string_view::npos && colon < text.find_first_of("/?#") && text.substr(colon + 1).starts_with("//")) {
        authority_begin = colon + 3;
        authority_end = std::min(text.find_first_of("/?#", authority_begin), text.size());
    }
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] == '[' || text[i] == ']') && (i < authority_begin || i >= authority_end)) return false;
    return true;
}

// The URL with another path, written out as text and read again: Boost.URL's set_encoded_path
// writes "/" as "/./" and, after an authority, "//x" as "/.//x". Without an authority a path
// beginning with "//" is written "/.//", as a browser does, so it cannot read as a host.
urls::url with_path(const urls::url& url, std::string_view path) {
    std::string text(url.scheme());
    text += ':';
    if (url.has_authority()) {
        text += "//";
        text += url.encoded_authority();
    } else if (path.starts_with("//")) {
        text += "/.";
    }
    text += path;
    if (url.has_query()) {
        text += '?';
        text += url.encoded_query();
    }
    if (url.has_fragment()) {
        text += '#';
        text += url.encoded_fragment();
    }
    return urls::url(urls::parse_uri(text).value());
}

// Text that can safely reach Boost.URL's parser: some other text trips its assertions.
bool parser_safe(std::string_view text) {
    return uri_characters_only(text) && brackets_only_in_authority(text) && !trips_parser_assertion(text);
}

}  // namespace

std::optional<urls::url_view> parse_uri_text(std::string_view text) {
    if (!parser_safe(text)) return std::nullopt;
    auto parsed = urls::parse_uri(text);
    if (!parsed) return std::nullopt;
    if (parsed->has_authority() && !parsed->encoded_path().empty() && !parsed->encoded_path().starts_with('/'))
        return std::nullopt;
    return *parsed;
}

std::string resolve_dot_segments(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::string(path);
    std::vector<std::string_view> out;
    std::string_view rest = path.substr(1);
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        if (is_double_dot(segment)) {
            if (!out.empty()) out.pop_back();
            if (last) out.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) out.emplace_back();
        } else {
            out.push_back(segment);
        }
        if (last) break;
        rest.remove_prefix(slash + 1);
    }
    std::string resolved;
    for (auto segment : out) {
        resolved += '/';
        resolved += segment;
    }
    return resolved.empty() ? "/" : resolved;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = escape_at(text, i);
        out += byte ? *byte : text[i];
        if (byte) i += 2;
    }
    return out;
}

std::expected<urls::url, std::string> parse_url(std::string_view text) {
    if (!parser_safe(text)) return std::unexpected("not an absolute URL: a character no URL may hold there");
    auto parsed = urls::parse_uri(text);
    if (!parsed) return std::unexpected("not an absolute URL: " + parsed.error().message());
    if (!parse_uri_text(text)) return std::unexpected("not an absolute URL: the path after the authority must begin with \"/\"");
    urls::url url(*parsed);
    // Dot segments are resolved in hierarchical paths only ("/a/../b"), as a browser does, and by
    // our own rule: Boost.URL's resolution is not stable under a second pass for a path without a
    // leading "/", keeps some ("/..//../c" stays "/../c", "/.//:a/../../c" becomes "/./c"), and
    // a browser would then load another path than the one checked.
    url.normalize_scheme().normalize_authority().normalize_query().normalize_fragment();
    if (url.encoded_path().starts_with('/')) {
        if (auto resolved = resolve_dot_segments(normalize_escapes(url.encoded_path())); resolved != url.encoded_path())
            url = with_path(url, resolved);
    }
    // Normalising can leave a path beginning with "//" without an authority ("http:.///h/x"),
    // which Boost.URL then writes as if "h" were the host. Setting the path again writes it the
    // way a browser does, as "/.//h/x", so the text says what the URL is.
    if (!url.has_authority() && url.encoded_path().starts_with("//")) {
        const std::string path(url.encoded_path());
        url.set_encoded_path(path);
    }
    // Decoding the host can make it read as something else: "1.2.3%2e4%2e" becomes "1.2.3.4.",
    // which reads as the address 1.2.3.4 followed by a path ".". What is checked must be what is
    // written out, so such a URL is refused.
    if (!parse_uri_text(url.buffer())) return std::unexpected("not an absolute URL: written out, it reads as another URL");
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
