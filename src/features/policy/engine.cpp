/*
 * Derives engine settings and proxy variables from the policies; a bypass list counts only when a
 * proxy server is set.
 */
#include "features/policy/engine.hpp"

namespace mvn::policy {

webshell::EngineSettings engine_settings_of(const Policies& policies) {
    webshell::EngineSettings out;
    out.hardware_acceleration = !policies.on(PolicyId::disable_hardware_acceleration);
    out.proxy_server = policies.text(PolicyId::proxy_server).value_or("");
    if (out.proxy_server.empty()) return out;  // a bypass list alone has nothing to bypass
    const std::string list = policies.text(PolicyId::proxy_bypass_list).value_or("");
    std::string host;
    // Running i up to list.size() flushes the last host, which has no separator after it: "a.com;
    // b.com,,c" gives a.com, b.com and c. Spaces are dropped wherever they stand, and empty
    // entries are skipped.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ';' || list[i] == ',') {
            if (!host.empty()) out.proxy_bypass.push_back(host);
            host.clear();
        } else if (list[i] != ' ') {
            host += list[i];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> proxy_environment(const Policies& policies) {
    const auto settings = engine_settings_of(policies);
    if (settings.proxy_server.empty()) return {};
    const std::string url = settings.proxy_server.find("://") == std::string::npos ? "http://" + settings.proxy_server
                                                                                      : settings.proxy_server;
    std::string bypass;
    for (const auto& host : settings.proxy_bypass) bypass += (bypass.empty() ? "" : ",") + host;
    std::vector<std::pair<std::string, std::string>> out = {{"https_proxy", url}, {"http_proxy", url}};
    if (!bypass.empty()) out.emplace_back("no_proxy", bypass);
    return out;
}

}  // namespace mvn::policy
