#pragma once
// The application context as the running shell uses it: the generated constant data with its
// texts parsed once (plug-in sections, addresses). Assembled before the shell is built and
// read-only afterwards, so any thread may read it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "webshell/acl.hpp"
#include "webshell/backend.hpp"
#include "webshell/command.hpp"
#include "webshell/context_data.hpp"

namespace mvn::webshell {

struct Context {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string service_domain;  // registrable domain of the web origin's host
    std::string web_origin;      // scheme://host[:port]
    std::string frontend_base;   // base URL of the page: the web origin's root, or the dev URL
    bool dev_build = false;
    bool page_api_injection = true;
    Json plugins = Json::object();  // plug-in sections keyed by plug-in name
    std::optional<Image> default_icon;
    std::span<const std::uint8_t> agent_script;
    Acl acl;

    // The plug-in's section, or null when it has none.
    const Json& plugin(std::string_view name) const;
};

// Parses what the generated data holds as text. Fails only on a build defect (a value the
// generator should have refused).
Result<Context> assemble_context(const ContextData& data);

}  // namespace mvn::webshell
