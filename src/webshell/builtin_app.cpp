// plugin:app|* — what the page may ask about the application.
#include "webshell/builtins.hpp"

namespace mvn::webshell {

namespace {

// The version of this window shell (its page library and channel), which the app group
// reports beside the application's own.
constexpr std::string_view webshell_version = "1.0.0";

CommandResult not_on_desktop(App&, const Json&) {
    return std::unexpected(std::string("only available on mobile platforms"));
}

}  // namespace

void register_app_commands(CommandMap& commands) {
    commands["plugin:app|name"] = {{}, [](App& app, const Json&) -> CommandResult { return app.context().product_name; }};
    commands["plugin:app|version"] = {{}, [](App& app, const Json&) -> CommandResult { return app.context().version; }};
    commands["plugin:app|identifier"] = {
        {}, [](App& app, const Json&) -> CommandResult { return app.context().identifier; }};
    commands["plugin:app|webshell_version"] = {{}, [](App&, const Json&) -> CommandResult { return webshell_version; }};
    commands["plugin:app|supports_multiple_windows"] = {{}, [](App&, const Json&) -> CommandResult { return true; }};
    // The package kind is recorded by packaging, which this build has not been through.
    commands["plugin:app|bundle_type"] = {{}, [](App&, const Json&) -> CommandResult { return nullptr; }};
    // Listeners of the app's own events (the back button) exist on mobile platforms only.
    commands["plugin:app|register_listener"] = {{{"event", JsonType::string}, {"handler", JsonType::any}}, not_on_desktop};
    commands["plugin:app|remove_listener"] = {{{"event", JsonType::string}, {"channelId", JsonType::any}}, not_on_desktop};
}

}  // namespace mvn::webshell
