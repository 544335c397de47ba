#include "features/notifications/notify_command.hpp"

#include <optional>
#include <string>
#include <utility>

#include "features/main_window/main_window.hpp"
#include "features/notifications/shell_notify.hpp"

namespace mvn::notifications {

using webshell::App;
using webshell::Json;

webshell::Result<> register_notify_gate(App& app) {
    app.manage<NotifyGate>();
    return {};
}

webshell::Command shell_notify_command(std::shared_ptr<ToastPresenter> presenter) {
    return {
        .key = "shell_notify",
        .args = {{"title", webshell::JsonType::string},
                 {"body", webshell::JsonType::string},
                 {"canonical", webshell::JsonType::string, true}},
        .body = [presenter](App& app, const Json& args) -> webshell::CommandResult {
            NotifyRequest request{args.at("title").get<std::string>(), args.at("body").get<std::string>(),
                                  std::nullopt};
            if (auto canonical = args.find("canonical"); canonical != args.end() && canonical->is_string())
                request.canonical = canonical->get<std::string>();
            const auto notified = shell_notify(app.state<NotifyGate>(), std::move(request),
                                               [&](Toast toast) { show_toast(app, *presenter, toast); });
            if (!notified) return std::unexpected(notified.error());
            return Json(nullptr);
        },
    };
}

void show_toast(const App& app, ToastPresenter& presenter, const Toast& toast) {
    // The handler keeps its own copy of the route and a weak handle of the shell: the presenter
    // that keeps the handler belongs to the shell, so a strong one would keep the shell alive
    // forever; a click after the shell is gone does nothing. The desktop may run it on any
    // thread, so the window work is posted to the main loop.
    auto on_click = [weak = webshell::WeakApp(app), route = toast.route] {
        const auto app = weak.lock();
        if (!app) return;
        app->post([app = *app, route] {
            if (route)
                main_window::open_route_in_main_window(app, *route);
            else
                main_window::show_main_window(app);
        });
    };
    show_toast(presenter, toast, std::move(on_click));
}

}  // namespace mvn::notifications
