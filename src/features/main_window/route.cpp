#include "features/main_window/route.hpp"

#include "util/url.hpp"

namespace mvn::main_window {

std::expected<std::string, std::string> route_url(std::string_view current_url, std::string_view route) {
    auto url = util::parse_url(current_url);
    if (!url) return std::unexpected(url.error());
    // Characters that would end the path ("?", "#") are percent-encoded by set_path.
    url->set_path(route);
    url->remove_query();
    url->remove_fragment();
    return std::string(url->buffer());
}

}  // namespace mvn::main_window
