#pragma once
// Routes: in-app paths of the web application, always beginning with "/o/" (/o/chat/42), as
// percent-encoded path text.
#include <expected>
#include <string>
#include <string_view>

namespace mvn::main_window {

// True when the path stays inside "/o/" after every normalisation a browser makes of it (dot
// segments, "..", "%2e%2e", ... resolved), and after a server decodes it first ("..%2F").
bool is_route(std::string_view encoded_path);

// The address that opens the route on the origin the window shows now: the current URL with
// its path replaced by the route and without query and fragment; scheme, host and port kept.
// The route is percent-encoded text: its escapes are kept ("%E4%BD%A0" stays one character), a
// "%" that starts none is written "%25", and characters a path cannot hold ("?", "#", spaces,
// non-ASCII) are encoded. A route that leaves "/o/" is an error.
std::expected<std::string, std::string> route_url(std::string_view current_url, std::string_view route);

}  // namespace mvn::main_window
