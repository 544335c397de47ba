#include "features/deep_link/link_url.hpp"

#include <string>

#include "util/url.hpp"

namespace mvn::deep_link {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

std::optional<LinkUrl> parse_link_url(std::string_view text) {
    auto parsed = util::parse_uri_text(text);
    if (!parsed) return std::nullopt;
    LinkUrl link;
    link.scheme = lower(parsed->scheme());
    link.path = util::resolve_dot_segments(parsed->encoded_path());
    link.text = link.scheme + ":";
    if (parsed->has_authority()) {
        link.host = std::string(parsed->encoded_host());
        link.text += "//" + std::string(parsed->encoded_authority());
    } else if (link.path.starts_with("//")) {
        // Written straight after "scheme:", the path would read as an authority: a browser
        // writes "/." before it, and so do we, so the text names no host either.
        link.text += "/.";
    }
    link.text += link.path;
    if (parsed->has_query()) link.text += "?" + std::string(parsed->encoded_query());
    if (parsed->has_fragment()) link.text += "#" + std::string(parsed->encoded_fragment());
    return link;
}

}  // namespace mvn::deep_link
