#include "app/shell.hpp"

#include <algorithm>

namespace mvn::app {

using webshell::App;
using webshell::Result;

bool login_start(const std::vector<std::string>& args) {
    return std::ranges::find(args, autostart_arg) != args.end();
}

webshell::AppBuilder assemble_shell(ShellParts parts) {
    webshell::AppBuilder builder;
    for (auto* facility : {&parts.single_instance_guard, &parts.deep_link_registrar, &parts.url_opener,
                           &parts.updater, &parts.login_item_manager, &parts.message_dialog})
        builder.facility(std::move(*facility));

    for (auto* command : {&parts.shell_notify, &parts.shell_bridge_start, &parts.shell_bridge_stop,
                          &parts.shell_bridge_status, &parts.shell_set_badge})
        builder.command(std::move(*command));

    builder.setup(std::move(parts.register_notify_gate))
        .setup(std::move(parts.register_bridge_state))
        .setup(std::move(parts.load_shell_settings))
        .setup(std::move(parts.register_url_protocols))
        .setup(std::move(parts.subscribe_deep_links))
        .setup(std::move(parts.build_tray))
        .setup(std::move(parts.start_update_task));

    // The main window's close requests go through this slot from its creation on; step 10 fills
    // it right after, in the same turn of the loop, so no request can fall between the two.
    auto close_slot = std::make_shared<std::function<bool()>>();
    builder.setup([create = std::move(parts.create_main_window), close_slot](App& app) -> Result<> {
        auto window = create(app, login_start(app.args()), [close_slot] { return *close_slot && (*close_slot)(); });
        if (!window) return std::unexpected(window.error());
        return {};
    });
    builder.setup([handler = std::move(parts.close_handler), close_slot](App& app) -> Result<> {
        *close_slot = handler(app);
        return {};
    });

    builder.on_run_event([stop = std::move(parts.stop_bridge), save = std::move(parts.save_window_state)](
                             App& app, webshell::RunEvent event) {
        if (event != webshell::RunEvent::exit) return;
        stop(app);
        if (save) save(app);
    });
    return builder;
}

}  // namespace mvn::app
