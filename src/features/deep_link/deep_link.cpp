#include "features/deep_link/deep_link.hpp"

#include <algorithm>
#include <cstring>

#include "features/deep_link/link_url.hpp"
#include "features/main_window/route.hpp"

namespace mvn::deep_link {

std::optional<std::string> link_in_args(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
    if (args.size() != 2) return std::nullopt;
    auto url = parse_link_url(args[1]);
    if (!url || std::find(schemes.begin(), schemes.end(), url->scheme) == schemes.end()) return std::nullopt;
    return url->text;
}

std::optional<std::string> deep_link_route(std::string_view text) {
    auto url = parse_link_url(text);
    if (!url || url->scheme != "murmelvane" || url->host != "o") return std::nullopt;
    if (url->path.empty() || url->path == "/") return std::nullopt;
    std::string route = "/o" + url->path;
    // Whatever the link's path, the route never leaves /o/, however a browser reads it.
    if (!main_window::is_route(route)) return std::nullopt;
    return route;
}

std::optional<std::string> route_link(std::string_view route) {
    if (!main_window::is_route(route)) return std::nullopt;
    static constexpr char hex[] = "0123456789ABCDEF";
    auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    std::string link = "murmelvane://o";
    for (std::size_t i = 2; i < route.size(); ++i) {
        const auto c = static_cast<unsigned char>(route[i]);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                (c != 0 && std::strchr("-._~", c));
        const bool path_char = c != 0 && std::strchr("!$&'()*+,;=:@/", c);
        const bool escape = c == '%' && i + 2 < route.size() && is_hex(route[i + 1]) && is_hex(route[i + 2]);
        if (unreserved || path_char || escape) {
            link += static_cast<char>(c);
        } else {
            link += '%';
            link += hex[c >> 4];
            link += hex[c & 0xF];
        }
    }
    // The link rules must make a route of it too (not of "/o/" alone).
    if (!deep_link_route(link)) return std::nullopt;
    return link;
}

std::optional<std::vector<std::string>> link_event_urls(const nlohmann::json& payload) {
    // One element that is not a URL spoils the whole event, as a failed decode does.
    if (!payload.is_array()) return std::nullopt;
    std::vector<std::string> urls;
    for (const auto& item : payload) {
        if (!item.is_string() || !parse_link_url(item.get_ref<const std::string&>())) return std::nullopt;
        urls.push_back(item.get<std::string>());
    }
    return urls;
}

std::vector<std::string> configured_schemes(const nlohmann::json& section) {
    std::vector<std::string> schemes;
    if (!section.is_object()) return schemes;
    auto desktop = section.find("desktop");
    if (desktop == section.end() || !desktop->is_object()) return schemes;
    auto list = desktop->find("schemes");
    if (list == desktop->end() || !list->is_array()) return schemes;
    for (const auto& scheme : *list)
        if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
    return schemes;
}

}  // namespace mvn::deep_link
