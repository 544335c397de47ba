/*
 * Wires the tray to the running application. Each action locks a weak handle to the app and does
 * nothing once the app is gone. The close-to-tray action both stores and saves the preference. The
 * close-to-tray and launch-at-login policies become the menu's locks, and the menu's marks come
 * from ShellSettings and the login item's manager held in the app's state.
 */
#include "features/login_item/login_item_facility.hpp"
#include "features/main_window/main_window.hpp"
#include "features/policy/at_start.hpp"
#include "features/settings/shell_settings.hpp"
#include "features/tray/tray.hpp"

namespace mvn::tray {

webshell::Result<> build_tray(webshell::App& app) {
    // The app keeps its tray: the tray's handlers hold the app weakly.
    const webshell::WeakApp weak(app);
    TrayActions actions{
        [weak] {
            if (const auto app = weak.lock()) main_window::show_main_window(*app);
        },
        [weak](bool value) {
            const auto app = weak.lock();
            if (!app) return;
            auto& settings = app->state<settings::ShellSettings>();
            // The flag changes first, so the next close obeys it even when the save below fails.
            settings.set_close_to_tray(value);
            settings.save_trouble().report(settings::save_shell_settings(settings.path(), value));
        },
        app.state<login_item::LoginItem>().manager,
        [weak] {
            if (const auto app = weak.lock()) app->exit(0);
        },
    };
    // The first mark comes from ShellSettings, which already holds any policy value applied when
    // it was registered.
    auto options = tray_options("Murmelvane", app.context().default_icon,
                                app.state<settings::ShellSettings>().close_to_tray(), std::move(actions),
                                [weak]() -> std::shared_ptr<webshell::Tray> {
                                    const auto app = weak.lock();
                                    return app ? app->tray(tray_id) : nullptr;
                                },
                                TrayLocks{policy::policies_of(app).flag(policy::PolicyId::close_to_tray),
                                          policy::policies_of(app).flag(policy::PolicyId::launch_at_login)});
    // Only a failure matters here: the app keeps the tray it created, and the menu handler finds
    // it again by tray_id.
    auto tray = app.create_tray(std::move(options));
    if (!tray) return std::unexpected(tray.error());
    return {};
}

}  // namespace mvn::tray
