#pragma once
// The bridge as the page and the shell's run loop see it:
//   shell_bridge_start {token}  → null when an agent runs afterwards, or one message (refused
//                                 without starting anything while a policy turns the bridge off)
//   shell_bridge_stop           → null; ends the agent the shell holds, if any
//   shell_bridge_status         → {nodeAvailable, running}, both always computed, in that order
// and the exit hook that ends the agent when the run loop ends. The commands expect
// BridgeState to be managed by the application.
#include <string_view>
#include <vector>

#include "features/bridge/launch.hpp"
#include "webshell/app.hpp"

namespace mvn::bridge {

// The start command's answer while the organisation's policy turns the bridge off.
inline constexpr std::string_view bridge_turned_off = "订阅桥已被所在组织的管理员停用";

std::vector<webshell::Command> bridge_commands();

// Part of the run-event handler: on the final exit event, stops the running agent.
void stop_agent_on_exit(webshell::App& app, webshell::RunEvent event);

// The launch's services on the running shell: the main window, the message dialog, the
// application data directory, real processes and the embedded agent script.
LaunchServices launch_services(const webshell::App& app);

}  // namespace mvn::bridge
