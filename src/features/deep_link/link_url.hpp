#pragma once
// Deep links read as the shell reads every link: an absolute URL (RFC 3986), the scheme in lower
// case, the path's dot segments resolved ("%2e" counting as "."); the host keeps its case.
#include <optional>
#include <string>
#include <string_view>

namespace mvn::deep_link {

struct LinkUrl {
    std::string scheme;  // lower case
    std::optional<std::string> host;  // as written (percent-encoded); none without an authority
    std::string path;    // percent-encoded, dot segments resolved
    std::string text;    // the whole URL so
};

std::optional<LinkUrl> parse_link_url(std::string_view text);

}  // namespace mvn::deep_link
