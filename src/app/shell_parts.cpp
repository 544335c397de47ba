// The real features in the assembly's slots.
#include "app/shell.hpp"

#include <cstdio>
#include <cstdlib>

#include "features/bridge/bridge_commands.hpp"
#include "features/bridge/bridge_state.hpp"
#include "features/deep_link/deep_link.hpp"
#include "features/deep_link/handover_payload.hpp"
#include "features/deep_link/url_scheme.hpp"
#include "features/login_item/login_item.hpp"
#include "features/main_window/main_window.hpp"
#include "features/notifications/notify_command.hpp"
#include "features/settings/close_handling.hpp"
#include "features/settings/register.hpp"
#include "features/settings/shell_settings.hpp"
#include "features/tray/tray.hpp"
#include "features/updater/settings.hpp"
#include "features/updater/update_task.hpp"
#include "os/executable_path.hpp"
#include "os/instance_guard.hpp"

namespace mvn::app {
namespace {

using webshell::App;
using webshell::FacilityOutcome;
using webshell::Json;
using webshell::Result;

// --- facility state ----------------------------------------------------------------------------

struct InstanceGuardHolder {
    std::unique_ptr<os::InstanceGuard> guard;
};

// The deep-link registrar: the configured schemes and the last recognised link.
struct DeepLinks {
    std::vector<std::string> schemes;
    std::optional<std::string> current;
};

struct LoginItem {
    std::shared_ptr<features::LoginItemManager> manager;
};

// --- deep links and second starts ----------------------------------------------------------------

// The registrar's link check: a start whose one argument is a link of a configured scheme.
void check_link(const App& app, const std::vector<std::string>& args) {
    auto& links = app.state<DeepLinks>();
    auto url = features::link_in_args(args, links.schemes);
    if (!url) return;
    links.current = *url;
    app.emit(features::link_event, Json::array({*url}));
}

void on_second_start(const App& app, const std::vector<std::string>& args) {
    check_link(app, args);
    main_window::show_main_window(app);
}

void on_link_event(const App& app, const Json& payload) {
    auto urls = features::link_event_urls(payload);
    if (!urls) return;
    for (const auto& url : *urls)
        if (auto route = features::deep_link_route(url)) main_window::open_route_in_main_window(app, *route);
}

// --- facilities, in the order the shell initialises them ----------------------------------------

Result<FacilityOutcome> init_instance_guard(App& app) {
    const std::string payload = features::encode_handover(features::handover_directory(), app.args());
    auto claim = os::claim_instance_guard(app.context().identifier, payload, [app](std::string data) {
        on_second_start(app, features::decode_handover(data).args);
    });
    if (!claim) return std::unexpected(claim.error());
    switch (claim->outcome) {
        case os::GuardClaim::Outcome::handed_over: return FacilityOutcome::end_process;
        case os::GuardClaim::Outcome::no_receiver: return FacilityOutcome::ready;
        case os::GuardClaim::Outcome::first: break;
    }
    app.manage<InstanceGuardHolder>(std::move(claim->guard));
    return FacilityOutcome::ready;
}

Result<FacilityOutcome> init_deep_links(App& app) {
    app.manage<DeepLinks>(features::configured_schemes(app.context().plugin("deep-link")));
    // Before set-up nobody listens yet: the start's own link only becomes the current link.
    check_link(app, app.args());
    return FacilityOutcome::ready;
}

Result<FacilityOutcome> init_updater(App& app) {
    // A section the updater cannot work with stops the start here rather than at the first check.
    if (auto settings = updater::parse_updater_settings(app.context().plugin("updater")); !settings)
        return std::unexpected(settings.error());
    return FacilityOutcome::ready;
}

Result<FacilityOutcome> init_login_item(App& app) {
    auto manager = features::make_login_item_manager(app.context().product_name, app.context().identifier,
                                                     {std::string(autostart_arg)});
    if (!manager) return std::unexpected(manager.error());
    app.manage<LoginItem>(std::shared_ptr<features::LoginItemManager>(std::move(*manager)));
    return FacilityOutcome::ready;
}

Result<FacilityOutcome> ready(App&) { return FacilityOutcome::ready; }

// --- set-up, once the loop is ready ------------------------------------------------------------

Result<> register_url_protocol(App& app) {
    return features::register_url_schemes(app.state<DeepLinks>().schemes, app.context().identifier,
                                           app.context().product_name);
}

Result<> subscribe_deep_links(App& app) {
    app.listen(std::string(features::link_event), [app](const Json& payload) { on_link_event(app, payload); });
    return {};
}

Result<> build_tray(App& app) {
    features::TrayActions actions{
        .show_main_window = [app] { main_window::show_main_window(app); },
        .set_close_to_tray =
            [app](bool value) {
                auto& s = app.state<settings::ShellSettings>();
                s.set_close_to_tray(value);
                settings::save_shell_settings(s.path(), value);
            },
        .login_item = app.state<LoginItem>().manager,
        .quit = [app] { app.exit(0); },
    };
    auto options = features::tray_options(app.context().product_name, app.context().default_icon,
                                          app.state<settings::ShellSettings>().close_to_tray(), std::move(actions),
                                          [app] { return app.tray(features::tray_id); });
    auto tray = app.create_tray(std::move(options));
    if (!tray) return std::unexpected(tray.error());
    return {};
}

Result<> start_update_task(App& app) {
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
    };
    updater::start_update_task(std::move(host));
    return {};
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
    return {
        .single_instance_guard = {"single-instance", init_instance_guard},
        .deep_link_registrar = {"deep-link", init_deep_links},
        .url_opener = {"opener", ready},
        .updater = {"updater", init_updater},
        .login_item_manager = {"autostart", init_login_item},
        .message_dialog = {"dialog", ready},
        .shell_notify = notifications::shell_notify_command(notifications::make_desktop_toast_presenter(
            notifications::toast_identity(webshell::context_data()))),
        .shell_bridge_start = take(bridge, "shell_bridge_start"),
        .shell_bridge_stop = take(bridge, "shell_bridge_stop"),
        .shell_bridge_status = take(bridge, "shell_bridge_status"),
        .register_notify_gate = notifications::register_notify_gate,
        .register_bridge_state = [](App& app) -> Result<> {
            app.manage<bridge::BridgeState>();
            return {};
        },
        .load_shell_settings = settings::register_shell_settings,
        .register_url_protocols = register_url_protocol,
        .subscribe_deep_links = subscribe_deep_links,
        .build_tray = build_tray,
        .start_update_task = start_update_task,
        .create_main_window = [](App& app, bool at_login, std::function<bool()> on_close_requested) {
            return main_window::create_main_window(app, at_login, std::move(on_close_requested));
        },
        .close_handler = [](App& app) { return settings::main_window_close_handler(app); },
        .stop_bridge = [](App& app) { bridge::stop_agent_on_exit(app, webshell::RunEvent::exit); },
    };
}

}  // namespace mvn::app
