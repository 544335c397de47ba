// The real features in the assembly's slots.
#include "app/shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/start_settled.hpp"
#include "features/badge/badge_command.hpp"
#include "features/bridge/bridge_commands.hpp"
#include "features/bridge/bridge_state.hpp"
#include "features/deep_link/deep_link_registrar.hpp"
#include "features/deep_link/single_instance.hpp"
#include "features/downloads/downloads.hpp"
#include "features/login_item/login_item_facility.hpp"
#include "features/main_window/main_window.hpp"
#include "features/notifications/app_identity.hpp"
#include "features/notifications/notify_command.hpp"
#include "features/offline/offline_controller.hpp"
#include "features/policy/at_start.hpp"
#include "features/policy/engine.hpp"
#include "features/settings/close_handling.hpp"
#include "features/settings/register.hpp"
#include "features/tray/tray.hpp"
#include "features/updater/settings.hpp"
#include "features/updater/update_task.hpp"
#include "features/window_state/attach.hpp"
#include "os/executable_path.hpp"

namespace mvn::app {
namespace {

using webshell::App;
using webshell::FacilityOutcome;
using webshell::Result;

// --- facilities, in the order the shell initialises them ----------------------------------------

Result<FacilityOutcome> init_updater(App& app) {
    // A section the updater cannot work with stops the start here rather than at the first check.
    if (auto settings = updater::parse_updater_settings(app.context().plugin("updater")); !settings)
        return std::unexpected(settings.error());
    return FacilityOutcome::ready;
}

Result<FacilityOutcome> ready(App&) { return FacilityOutcome::ready; }

// --- set-up, once the loop is ready ------------------------------------------------------------

// The update check waits this long at most for the first page.
constexpr std::chrono::seconds start_settle_limit{10};

Result<> start_update_task(App& app, const std::shared_ptr<StartSettled>& settled) {
    updater::UpdateHost host{
        .args = std::vector<std::string>(app.args().begin() + (app.args().empty() ? 0 : 1), app.args().end()),
        .executable_path = [] { return os::executable_path(); },
        .pre_exit_cleanup = [app] { app.pre_exit_cleanup(); },
        // The installer takes over: the process ends from the update thread, without the run
        // loop's exit event.
        .exit_process =
            [](int code) {
                std::fflush(nullptr);
                std::_Exit(code);
            },
        .diagnostic = {},
        .wait_for_start = [settled] { settled->wait(start_settle_limit); },
        .stopping = {},
        .program_files = {},
        .turned_off_by_policy = policy::policies_of(app).on(policy::PolicyId::disable_auto_update),
        .policy_manifest_url = policy::policies_of(app).text(policy::PolicyId::update_manifest_url),
        .proxy = {},
        .no_proxy = {},
    };
    for (const auto& [name, value] : policy::proxy_environment(policy::policies_of(app))) {
        if (name == "http_proxy") host.proxy = value;
        if (name == "no_proxy") host.no_proxy = value;
    }
    updater::start_update_task(std::move(host));
    return {};
}

// The start is over once the main window's first load has ended, however it ended.
void settle_on_first_page(webshell::WindowOptions& options, std::shared_ptr<StartSettled> settled) {
    options.on_load_finished = [next = std::move(options.on_load_finished), settled] {
        settled->open();
        if (next) next();
    };
}

// The command of the table with this key, or the key alone (it then answers that it is not
// available).
webshell::Command take(std::vector<webshell::Command>& commands, std::string_view key) {
    for (auto& c : commands)
        if (c.key == key) return std::move(c);
    return {std::string(key), {}, {}};
}

}  // namespace

ShellParts shell_parts() {
    auto bridge = bridge::bridge_commands();
    auto settled = std::make_shared<StartSettled>();
    return {
        .single_instance_guard = mvn::deep_link::single_instance_facility(),
        .deep_link_registrar = mvn::deep_link::deep_link_registrar_facility(),
        .url_opener = {"opener", ready},
        .updater = {"updater", init_updater},
        .login_item_manager = mvn::login_item::login_item_facility({std::string(autostart_arg)}),
        .message_dialog = {"dialog", ready},
        .shell_notify = notifications::shell_notify_command(notifications::make_desktop_toast_presenter(
            notifications::toast_identity(webshell::context_data()))),
        .shell_bridge_start = take(bridge, "shell_bridge_start"),
        .shell_bridge_stop = take(bridge, "shell_bridge_stop"),
        .shell_bridge_status = take(bridge, "shell_bridge_status"),
        .shell_set_badge = badge::shell_set_badge_command(),
        .register_notify_gate = notifications::set_up_notifications,
        .register_bridge_state = [](App& app) -> Result<> {
            app.manage<bridge::BridgeState>();
            return {};
        },
        // The organisation's policies are registered first: the settings, the tray, the update
        // task and the bridge commands read them.
        .load_shell_settings = [](App& app) -> Result<> {
            if (auto applied = policy::apply_policies_at_start(app); !applied) return applied;
            return settings::register_shell_settings(app);
        },
        .register_url_protocols = mvn::deep_link::register_url_protocol,
        .subscribe_deep_links = mvn::deep_link::subscribe_deep_links,
        .build_tray = mvn::tray::build_tray,
        .start_update_task = [settled](App& app) { return start_update_task(app, settled); },
        .create_main_window = [settled](App& app, bool at_login, std::function<bool()> on_close_requested) {
            return main_window::create_main_window(app, at_login, std::move(on_close_requested),
                                                   [&app, settled](webshell::WindowOptions& options) {
                                                       window_state::attach_window_state(app, options);
                                                       offline::attach_offline_page(app, options);
                                                       downloads::attach_downloads(app, options);
                                                       settle_on_first_page(options, settled);
                                                   });
        },
        .close_handler = [](App& app) { return settings::main_window_close_handler(app); },
        .stop_bridge = [](App& app) { bridge::stop_agent_on_exit(app, webshell::RunEvent::exit); },
        .save_window_state = [](App& app) { window_state::save_window_state_at_exit(app); },
    };
}

}  // namespace mvn::app
