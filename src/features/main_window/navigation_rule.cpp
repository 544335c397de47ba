/*
 * Decides where the main window's addresses go. A host check and a scheme check are combined into
 * one verdict for top-level navigations and one for new-window requests.
 */
#include "features/main_window/navigation_rule.hpp"

#include "util/url.hpp"

namespace mvn::main_window {

bool is_trusted_host(std::string_view host, std::string_view service_domain) {
    if (host == "127.0.0.1" || host == "localhost") return true;
    if (service_domain.empty()) return false;
    if (host == service_domain) return true;
    // A subdomain must end in "." plus the domain. For the domain "example.com", "a.example.com"
    // passes but "badexample.com" does not.
    return host.size() > service_domain.size() + 1 && host.ends_with(service_domain) &&
           host[host.size() - service_domain.size() - 1] == '.';
}

bool may_open_outside(std::string_view url) {
    const auto parsed = util::parse_url(url);
    if (!parsed) return false;
    const std::string_view scheme = parsed->scheme();
    if (scheme == "mailto" || scheme == "tel") return true;
    return (scheme == "http" || scheme == "https") && !util::url_host(*parsed).empty();
}

Verdict judge_navigation(std::string_view url, std::string_view service_domain) {
    if (const auto parsed = util::parse_url(url)) {
        const std::string host = util::url_host(*parsed);
        // A URL without a host, such as mailto: or tel:, is never loaded in the window, though it
        // may still be handed outside.
        if (!host.empty() && is_trusted_host(host, service_domain)) return Verdict::allow;
    }
    return may_open_outside(url) ? Verdict::open_outside : Verdict::cancel;
}

Verdict judge_new_window(std::string_view url) {
    return may_open_outside(url) ? Verdict::open_outside : Verdict::cancel;
}

}  // namespace mvn::main_window
