#pragma once
// Routes: in-app paths of the web application, always beginning with "/o" (/o/chat/42).
#include <expected>
#include <string>
#include <string_view>

namespace mvn::main_window {

// The address that opens the route on the origin the window shows now: the current URL with
// its path replaced by the route and without query and fragment; scheme, host and port kept.
std::expected<std::string, std::string> route_url(std::string_view current_url, std::string_view route);

}  // namespace mvn::main_window
