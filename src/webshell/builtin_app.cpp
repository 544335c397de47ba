// plugin:app|* — what the page may ask about the application.
#include "webshell/builtins.hpp"

namespace mvn::webshell {

namespace {

// The version of this window shell (the page library's and the channel's), reported by the
// app group beside the application's own.
constexpr std::string_view webshell_version = "1.0.0";

}  // namespace

void register_app_commands(CommandMap& commands) {
    commands["plugin:app|name"] = {{}, [](App& app, const Json&) -> CommandResult { return app.context().product_name; }};
    commands["plugin:app|version"] = {{}, [](App& app, const Json&) -> CommandResult { return app.context().version; }};
    commands["plugin:app|identifier"] = {
        {}, [](App& app, const Json&) -> CommandResult { return app.context().identifier; }};
    commands["plugin:app|webshell_version"] = {{}, [](App&, const Json&) -> CommandResult { return webshell_version; }};
    commands["plugin:app|supports_multiple_windows"] = {{}, [](App&, const Json&) -> CommandResult { return true; }};
}

}  // namespace mvn::webshell
