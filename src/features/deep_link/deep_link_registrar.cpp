#include "features/deep_link/deep_link_registrar.hpp"

#include "features/deep_link/deep_link.hpp"
#include "features/deep_link/url_scheme.hpp"
#include "features/main_window/main_window.hpp"

namespace mvn::deep_link {

void DeepLinkRegistrar::check(const webshell::App& app, const std::vector<std::string>& args) {
    auto link = link_in_args(args, schemes_);
    if (!link) return;
    {
        std::lock_guard lock(mutex_);
        current_ = *link;
    }
    app.emit(link_event, webshell::Json::array({*link}));
}

std::optional<std::string> DeepLinkRegistrar::current_link() const {
    std::lock_guard lock(mutex_);
    return current_;
}

webshell::Facility deep_link_registrar_facility() {
    return {"deep-link", [](webshell::App& app) -> webshell::Result<webshell::FacilityOutcome> {
                auto& registrar = app.manage<DeepLinkRegistrar>(configured_schemes(app.context().plugin("deep-link")));
                registrar.check(app, app.args());
                return webshell::FacilityOutcome::ready;
            }};
}

webshell::Result<> register_url_protocol(webshell::App& app) {
    const auto& context = app.context();
    return register_url_schemes(app.state<DeepLinkRegistrar>().schemes(), context.identifier, context.product_name);
}

webshell::Result<> subscribe_deep_links(webshell::App& app) {
    // The app keeps its listeners: they hold it weakly.
    app.listen(std::string(link_event), [weak = webshell::WeakApp(app)](const webshell::Json& payload) {
        const auto app = weak.lock();
        auto urls = link_event_urls(payload);
        if (!app) return;
        if (!urls) return;
        for (const auto& url : *urls)
            if (auto route = deep_link_route(url)) main_window::open_route_in_main_window(*app, *route);
    });
    return {};
}

}  // namespace mvn::deep_link
