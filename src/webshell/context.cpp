/*
 * Builds the shell's Context from generated data: copies plain fields, checks both addresses
 * parse, parses plug-in sections once and loads the permission table.
 */
#include "webshell/context.hpp"

namespace mvn::webshell {

const Json& Context::plugin(std::string_view name) const {
    // A function-local static null, so a lookup of a plug-in without a section still returns a
    // reference that outlives the call.
    static const Json none;
    auto it = plugins.find(name);
    return it == plugins.end() ? none : *it;
}

Result<Context> assemble_context(const ContextData& data) {
    Context c;
    c.product_name = data.product_name;
    c.version = data.version;
    c.identifier = data.identifier;
    c.service_domain = data.service_domain;
    c.web_origin = data.web_origin;
    c.frontend_base = data.frontend_base;
    c.dev_build = data.dev_build;
    c.page_api_injection = data.page_api_injection;
    c.agent_script = data.agent_script;
    if (!util::parse_url(c.frontend_base)) return std::unexpected("invalid frontend base URL " + c.frontend_base);
    if (!util::parse_url(c.web_origin)) return std::unexpected("invalid web origin " + c.web_origin);
    // Parsing without exceptions turns bad text into a discarded value, which is not an object and
    // so fails the check below.
    c.plugins = Json::parse(data.plugins_json, nullptr, false);
    if (!c.plugins.is_object()) return std::unexpected(std::string("invalid plug-in sections"));
    // An empty pixel span leaves the context without a default icon.
    if (!data.default_icon_rgba.empty())
        c.default_icon = Image{data.default_icon_rgba, data.default_icon_width, data.default_icon_height};
    std::string error;
    auto acl = load_acl(data.acl, &error);
    if (!acl) return std::unexpected(error);
    c.acl = std::move(*acl);
    return c;
}

}  // namespace mvn::webshell
