#pragma once
// The web engine's share of the policies: hardware acceleration and the proxy.
#include "features/policy/policies.hpp"
#include "webshell/engine_settings.hpp"

namespace mvn::policy {

// The bypass list split at ';' and ',' with the blanks around each host dropped.
webshell::EngineSettings engine_settings_of(const Policies& policies);

// The proxy policy as the variables command-line programs read (https_proxy and http_proxy with
// the proxy's URL, a host:port taken as http://; no_proxy with the bypass hosts joined by ',');
// none without a proxy policy.
std::vector<std::pair<std::string, std::string>> proxy_environment(const Policies& policies);

}  // namespace mvn::policy
