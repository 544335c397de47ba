/*
 * Decides which grants of a command key apply to a calling page. load_acl turns the generated rows
 * into an Acl keyed by command, parsing each remote row's address into a UrlPattern.
 * applicable_grants then filters a key's grants by the page's origin kind (origin_kind against the
 * frontend base), by the remote pattern, and by globs on the window or webview label. glob_match
 * serves both the label lists and the path, query and fragment of URL patterns.
 */
#include "webshell/acl.hpp"

namespace mvn::webshell {

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point: linear in practice, no recursion.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        // A "*" in the pattern is always the wildcard, also where the text holds a "*" itself.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::optional<UrlPattern> parse_url_pattern(std::string_view text) {
    auto url = util::parse_url(text);
    // A URL without a host cannot name a remote origin, so it is rejected.
    if (!url || util::url_host(*url).empty()) return std::nullopt;
    UrlPattern pattern;
    pattern.scheme = url->scheme();
    pattern.host = util::url_host(*url);
    pattern.port = util::non_default_port(*url);
    if (auto path = url->encoded_path(); !path.empty() && path != "/") pattern.path = path;
    if (!url->encoded_query().empty()) pattern.query = url->encoded_query();
    if (!url->encoded_fragment().empty()) pattern.fragment = url->encoded_fragment();
    return pattern;
}

bool UrlPattern::matches(const boost::urls::url_view& url) const {
    // Path, query and fragment go through glob_match, so a "*" or "?" written inside a given
    // component still acts as a wildcard.
    return url.scheme() == scheme && util::url_host(url) == host && util::non_default_port(url) == port &&
           glob_match(path, url.encoded_path()) && glob_match(query, url.encoded_query()) &&
           glob_match(fragment, url.encoded_fragment());
}

std::optional<Acl> load_acl(const AclData& data, std::string* error) {
    Acl acl;
    for (const GrantData& row : data.grants) {
        Grant grant;
        grant.origin = row.local ? OriginKind::local : OriginKind::remote;
        if (!row.local) {
            grant.remote = parse_url_pattern(row.remote_pattern);
            // One bad row ends the load with no table at all; the message is written only when a
            // pointer was passed.
            if (!grant.remote) {
                if (error) *error = "invalid URL pattern " + std::string(row.remote_pattern);
                return std::nullopt;
            }
        }
        grant.windows.assign(row.windows.begin(), row.windows.end());
        grant.webviews.assign(row.webviews.begin(), row.webviews.end());
        acl.grants[std::string(row.command)].push_back(std::move(grant));
    }
    for (auto key : data.denied) acl.denied.emplace(key);
    for (auto key : data.commands) acl.known.emplace(key);
    return acl;
}

OriginKind origin_kind(const boost::urls::url_view& page, const boost::urls::url_view& base) {
    // This shell serves no content of its own (no asset origin, no custom schemes): a page is
    // local exactly when it can be written relative to the frontend base, that is when it has
    // the base's scheme, host and port.
    const std::string origin = util::url_origin(page);
    // An empty origin is always remote, even when the base's origin is empty too.
    return !origin.empty() && origin == util::url_origin(base) ? OriginKind::local : OriginKind::remote;
}

std::vector<const Grant*> applicable_grants(const Acl& acl, std::string_view key, const Caller& caller,
                                            const boost::urls::url_view& base) {
    std::vector<const Grant*> applying;
    auto it = acl.grants.find(key);
    // No grants for the key, or a page address that did not parse, refuses the call.
    if (it == acl.grants.end() || !caller.page_url) return applying;
    const OriginKind kind = origin_kind(*caller.page_url, base);
    for (const Grant& grant : it->second) {
        if (grant.origin != kind) continue;
        if (kind == OriginKind::remote && !(grant.remote && grant.remote->matches(*caller.page_url))) continue;
        auto label_matches = [](const std::vector<std::string>& patterns, std::string_view label) {
            for (auto& pattern : patterns)
                if (glob_match(pattern, label)) return true;
            return false;
        };
        // A grant applies when any webview pattern or any window pattern matches; one with both
        // lists empty never applies.
        if (label_matches(grant.webviews, caller.webview_label) || label_matches(grant.windows, caller.window_label))
            applying.push_back(&grant);
    }
    return applying;
}

}  // namespace mvn::webshell
