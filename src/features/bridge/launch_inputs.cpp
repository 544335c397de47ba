#include "features/bridge/launch_inputs.hpp"

#include <algorithm>

#include "util/url.hpp"

namespace mvn::bridge {

bool token_well_formed(std::string_view token) {
    // Every allowed character is ASCII, so bytes and characters count alike; any byte of a
    // multi-byte character is refused.
    if (token.size() < 8 || token.size() > 512) return false;
    return std::ranges::all_of(token, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

std::expected<std::string, AddressRefusal> ai_base_url(std::string_view window_url) {
    const auto url = util::parse_url(window_url);
    if (!url) return std::unexpected(AddressRefusal::unreadable);
    const auto origin = util::url_origin(*url);
    if ((url->scheme() != "http" && url->scheme() != "https") || origin.empty())
        return std::unexpected(AddressRefusal::not_http);
    return origin + "/ai";
}

}  // namespace mvn::bridge
