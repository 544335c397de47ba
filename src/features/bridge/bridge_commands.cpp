#include "features/bridge/bridge_commands.hpp"

#include "features/bridge/node_available.hpp"
#include "features/main_window/main_window.hpp"
#include "features/policy/at_start.hpp"
#include "features/policy/engine.hpp"
#include "os/app_data_dir.hpp"

namespace mvn::bridge {

namespace {

using webshell::App;
using webshell::CommandResult;
using webshell::Json;

CommandResult start(App& app, const Json& args) {
    if (policy::policies_of(app).on(policy::PolicyId::disable_bridge)) return std::unexpected(std::string(bridge_turned_off));
    const auto launched = launch_bridge(args.at("token").get_ref<const std::string&>(), launch_services(app));
    if (!launched) return std::unexpected(launched.error());
    return nullptr;
}

CommandResult stop(App& app, const Json&) {
    bridge_stop(app.state<BridgeState>());
    return nullptr;
}

// The Node.js check, waited for with the loop running: the window stays responsive even when
// `node` takes its time.
bool node_answers(const App& app) {
    return node_available([app](const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
        app.run_until(done, deadline);
    });
}

CommandResult status(App& app, const Json&) {
    const bool node = node_answers(app);
    const bool running = bridge_running(app.state<BridgeState>());
    return Json{{"nodeAvailable", node}, {"running", running}};
}

}  // namespace

std::vector<webshell::Command> bridge_commands() {
    return {
        {"shell_bridge_start", {{"token", webshell::JsonType::string}}, start},
        {"shell_bridge_stop", {}, stop},
        {"shell_bridge_status", {}, status},
    };
}

void stop_agent_on_exit(App& app, webshell::RunEvent event) {
    if (event != webshell::RunEvent::exit) return;
    // Set-up may have failed before the state was registered: then no agent was ever started.
    if (auto* state = app.try_state<BridgeState>()) bridge_stop(*state);
}

LaunchServices launch_services(const App& app) {
    return {
        .state = app.state<BridgeState>(),
        .node_available = [app] { return node_answers(app); },
        .main_window_url = [app]() -> std::optional<std::string> {
            const auto window = app.window(main_window::main_window_label);
            if (!window) return std::nullopt;
            auto url = window->url();
            if (!url) return std::nullopt;
            return std::move(*url);
        },
        .confirm = [app](std::string_view title, std::string_view message) {
            return app.show_message_dialog({std::string(title), std::string(message)});
        },
        .app_data_dir = [app] { return os::app_data_dir(app.context().identifier); },
        .start_process = os::start_process,
        .agent_script = app.context().agent_script,
        .extra_env = policy::proxy_environment(policy::policies_of(app)),
    };
}

}  // namespace mvn::bridge
