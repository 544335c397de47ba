#pragma once
// The permission gate of the command channel: which command keys a page may call, from which
// window and which kind of origin. The table is resolved at build time from config/ (the
// generated AclData) and only read here.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/url.hpp"
#include "webshell/context_data.hpp"

namespace mvn::webshell {

// A URL pattern of a remote grant: scheme and host exactly, the scheme's default port unless one
// is given, and per component either "*" (anything) or the exact text.
struct UrlPattern {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path = "*";
    std::string query = "*";
    std::string fragment = "*";

    bool matches(const boost::urls::url_view& url) const;
};

// Parses "scheme://host[:port][/path][?query][#fragment]"; an empty path or "/" and an empty
// query or fragment become "*".
std::optional<UrlPattern> parse_url_pattern(std::string_view text);

enum class OriginKind { local, remote };

struct Grant {
    OriginKind origin = OriginKind::local;
    std::optional<UrlPattern> remote;  // set for remote grants
    std::vector<std::string> windows;  // glob patterns of window labels
    std::vector<std::string> webviews;
};

struct Acl {
    std::map<std::string, std::vector<Grant>, std::less<>> grants;
    std::set<std::string, std::less<>> denied;
    // Every command key the permission files define, granted or not.
    std::set<std::string, std::less<>> known;
};

// Fails when a pattern of the generated data does not parse (a build defect).
std::optional<Acl> load_acl(const AclData& data, std::string* error = nullptr);

// "*" and "?" globbing as label patterns use it.
bool glob_match(std::string_view pattern, std::string_view text);

// The origin kind of a calling page: local when it has the frontend base's scheme, host and
// port; remote otherwise.
OriginKind origin_kind(const boost::urls::url_view& page, const boost::urls::url_view& frontend_base);

struct Caller {
    std::string_view window_label;
    std::string_view webview_label;
    const boost::urls::url_view* page_url = nullptr;  // null when the page's URL does not parse
};

// The grants of the key that apply to the caller; empty means refused.
std::vector<const Grant*> applicable_grants(const Acl& acl, std::string_view key, const Caller& caller,
                                            const boost::urls::url_view& frontend_base);

}  // namespace mvn::webshell
