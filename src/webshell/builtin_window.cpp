// plugin:window|* and plugin:webview|* — queries about the shell's windows.
#include "webshell/builtins.hpp"

namespace mvn::webshell {

void register_window_commands(CommandMap& commands) {
    commands["plugin:window|get_all_windows"] = {{}, [](App& app, const Json&) -> CommandResult {
        Json labels = Json::array();
        for (auto& window : app.windows()) labels.push_back(window->label());
        return labels;
    }};
}

}  // namespace mvn::webshell
