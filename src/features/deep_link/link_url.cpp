#include "features/deep_link/link_url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <string>
#include <vector>

namespace mvn::features {

namespace {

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

// Resolves "." and ".." the way browsers parse a path, keeping a trailing slash where a dot
// segment ended it. Percent-encoded bytes other than the dots stay encoded.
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

}  // namespace

std::optional<LinkUrl> parse_link_url(std::string_view text) {
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed) return std::nullopt;
    LinkUrl link;
    link.scheme = lower(parsed->scheme());
    link.path = resolve_dot_segments(parsed->encoded_path());
    link.text = link.scheme + ":";
    if (parsed->has_authority()) {
        link.host = std::string(parsed->encoded_host());
        link.text += "//" + std::string(parsed->encoded_authority());
    }
    link.text += link.path;
    if (parsed->has_query()) link.text += "?" + std::string(parsed->encoded_query());
    if (parsed->has_fragment()) link.text += "#" + std::string(parsed->encoded_fragment());
    return link;
}

}  // namespace mvn::features
