// Deep links and routes: a route never leaves /o/, however the browser reads the address it
// becomes; a recognised link's text reads back as the link that was checked.
#include "check.hpp"
#include "features/deep_link/deep_link.hpp"
#include "features/deep_link/link_url.hpp"
#include "features/main_window/route.hpp"
#include "util/url.hpp"

namespace {

// The address a route opens must show the same origin and a path under /o/ once parsed and
// normalised, as the browser will.
void check_opened(std::string_view route) {
    const auto opened = mvn::main_window::route_url("https://app.murmelvane.com/o/home?x#y", route);
    if (!opened) return;
    const auto url = mvn::util::parse_url(*opened);
    FUZZ_CHECK(url.has_value());
    FUZZ_CHECK(url->buffer() == *opened);  // what is navigated to is what was checked
    FUZZ_CHECK(mvn::main_window::is_route(url->encoded_path()));
    FUZZ_CHECK(mvn::util::url_origin(*url) == "https://app.murmelvane.com");
    FUZZ_CHECK(mvn::util::resolve_dot_segments(url->encoded_path()) == url->encoded_path());
    FUZZ_CHECK(url->encoded_path().starts_with("/o/"));
    FUZZ_CHECK(!url->has_query() && !url->has_fragment());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mvn::deep_link;
    const std::string_view text = as_text(data, size);
    if (const auto route = deep_link_route(text)) {
        FUZZ_CHECK(route->starts_with("/o/"));
        FUZZ_CHECK(mvn::util::resolve_dot_segments(*route) == *route);
        FUZZ_CHECK(mvn::main_window::route_url("https://app.murmelvane.com/", *route).has_value());
        check_opened(*route);
    }
    if (const auto link = link_in_args({"murmelvane", std::string(text)}, {"murmelvane"})) {
        const auto first = parse_link_url(text);
        const auto again = parse_link_url(*link);
        FUZZ_CHECK(first && again);
        FUZZ_CHECK(again->text == *link && again->host == first->host && again->path == first->path);
        FUZZ_CHECK(deep_link_route(*link) == deep_link_route(text));
    }
    // Any text as a route (notifications and the page hand routes over too).
    check_opened(text);
    return 0;
}
