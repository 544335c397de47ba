#include "features/main_window/route.hpp"

#include <boost/url/pct_string_view.hpp>

#include "util/url.hpp"

namespace mvn::main_window {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Every "%" that does not start an escape of two hex digits becomes "%25".
std::string escape_lone_percents(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]);
        out += text[i];
        if (text[i] == '%' && !escape) out += "25";
    }
    return out;
}

}  // namespace

bool is_route(std::string_view encoded_path) {
    if (!util::resolve_dot_segments(encoded_path).starts_with("/o/")) return false;
    // A server that decodes "%2F" (or reads "\\" as "/") before it resolves dot segments must not
    // find a way out either: "/o/..%2F..%2Fx".
    std::string decoded = util::percent_decoded(encoded_path);
    for (char& c : decoded)
        if (c == '\\') c = '/';
    return util::resolve_dot_segments(decoded).starts_with("/o/");
}

std::expected<std::string, std::string> route_url(std::string_view current_url, std::string_view route) {
    auto url = util::parse_url(current_url);
    if (!url) return std::unexpected(url.error());
    // The browser resolves dot segments itself; resolving them here first means the address
    // we navigate to is the one we checked. "?" and "#" would end the path: they are encoded.
    const std::string resolved = util::resolve_dot_segments(escape_lone_percents(route));
    if (!is_route(resolved)) return std::unexpected("not a route of the web app: " + std::string(route));
    const auto path = boost::urls::make_pct_string_view(resolved);
    if (!path) return std::unexpected("not a route of the web app: " + std::string(route));
    url->set_encoded_path(*path);
    url->remove_query();
    url->remove_fragment();
    // Written out as every later reader of the address will normalise it, so the text navigated
    // to is exactly the text checked here.
    auto normal = util::parse_url(url->buffer());
    if (!normal || !is_route(normal->encoded_path())) return std::unexpected("not a route of the web app: " + std::string(route));
    return std::string(normal->buffer());
}

}  // namespace mvn::main_window
