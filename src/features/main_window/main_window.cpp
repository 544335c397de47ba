#include "features/main_window/main_window.hpp"

#include <string>

#include "features/main_window/bootstrap.hpp"
#include "features/main_window/navigation_rule.hpp"
#include "features/main_window/route.hpp"
#include "util/url.hpp"

namespace mvn::main_window {

namespace {

constexpr int initial_width = 1280, initial_height = 800;
constexpr int minimum_width = 960, minimum_height = 640;

// "/" resolved against the frontend base: the root of its origin.
std::string start_address(const webshell::Context& context) {
    const auto base = util::parse_url(context.frontend_base);
    const std::string origin = base ? util::url_origin(*base) : std::string();
    return origin.empty() ? context.frontend_base : origin + "/";
}

// Hands the address to the desktop from the loop, once the engine's event that asked has
// returned: the system's opener may run a loop of its own (a prompt for the program to use,
// COM activation), which must not run inside that event. Whether it worked is not our concern.
void open_outside(const webshell::WeakApp& weak, std::string url) {
    const auto app = weak.lock();
    if (!app) return;
    app->post([weak, url = std::move(url)] {
        if (const auto later = weak.lock()) (void)later->open_url(url);
    });
}

}  // namespace

webshell::Result<std::shared_ptr<webshell::Window>> create_main_window(
    const webshell::App& app, bool login_start, std::function<bool()> on_close_requested,
    const std::function<void(webshell::WindowOptions&)>& extend) {
    const webshell::Context& context = app.context();
    webshell::WindowOptions options;
    options.label = std::string(main_window_label);
    options.title = context.product_name;
    options.url = start_address(context);
    options.width = initial_width;
    options.height = initial_height;
    options.min_width = minimum_width;
    options.min_height = minimum_height;
    options.visible = !login_start;
    options.icon = context.default_icon;
    options.init_scripts = {bootstrap_script()};
    // The app keeps its window: the window's handlers hold the app weakly.
    const webshell::WeakApp weak(app);
    options.on_navigation = [weak, domain = context.service_domain](const std::string& url) {
        switch (judge_navigation(url, domain)) {
        case Verdict::allow:
            return true;
        case Verdict::open_outside:
            open_outside(weak, url);
            return false;
        case Verdict::cancel:
            return false;
        }
        return false;
    };
    options.on_new_window = [weak](const std::string& url) {
        if (judge_new_window(url) == Verdict::open_outside) open_outside(weak, url);
    };
    options.on_close_requested = std::move(on_close_requested);
    if (extend) extend(options);
    return app.create_window(std::move(options));
}

void show_main_window(const webshell::App& app) {
    if (!app.on_main_thread()) {
        app.post([app] { show_main_window(app); });
        return;
    }
    const auto window = app.window(main_window_label);
    if (!window) return;
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
}

void open_route_in_main_window(const webshell::App& app, std::string route) {
    if (!app.on_main_thread()) {
        app.post([app, route = std::move(route)]() mutable { open_route_in_main_window(app, std::move(route)); });
        return;
    }
    show_main_window(app);
    const auto window = app.window(main_window_label);
    if (!window) return;
    const auto current = window->url();
    if (!current) return;
    const auto target = route_url(*current, route);
    if (!target) return;
    (void)window->navigate(*target);
}

}  // namespace mvn::main_window
