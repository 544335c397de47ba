#pragma once
// Deep links: a link of a configured scheme (murmelvane://o/chat/42) opens a route of the web
// app in the main window. Links arrive as a start's only argument, handed over by a second
// start, or as a "deep-link://new-url" event that the page itself may emit.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mvn::deep_link {

inline constexpr std::string_view link_event = "deep-link://new-url";

// The link an argument list carries: exactly one argument after the program path, an absolute
// URL whose scheme is one of `schemes`. The URL as the shell writes it (scheme in lower case).
std::optional<std::string> link_in_args(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

// The web app's route a link opens: "/o" followed by the path of murmelvane://o/<path>. None for
// another scheme or host, or an empty path; the query and fragment are dropped.
std::optional<std::string> deep_link_route(std::string_view url);

// The link that opens a route, the reverse of deep_link_route: murmelvane://o followed by the
// route's path after "/o", with what a path cannot hold percent-encoded (escapes already in the
// route kept). None for a route the link rules would refuse (outside /o/, nothing after it).
std::optional<std::string> route_link(std::string_view route);

// The link that only starts the shell or brings its window forward: it names no route.
inline constexpr std::string_view bare_link = "murmelvane://o/";

// The URLs of a link event: its payload must be a JSON array of URL texts, else there are none.
std::optional<std::vector<std::string>> link_event_urls(const nlohmann::json& payload);

// The schemes of the deep-link plug-in section ({"desktop": {"schemes": [...]}}); none missing.
std::vector<std::string> configured_schemes(const nlohmann::json& deep_link_section);

}  // namespace mvn::deep_link
