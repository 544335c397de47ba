// Process entry: the shell of this platform, assembled from its features.
#include "app/process_start.hpp"
#include "app/program_args.hpp"
#include "app/run_shell.hpp"
#include "features/policy/at_start.hpp"
#include "features/policy/engine.hpp"
#include "webshell/platform_backend.hpp"

int main(int argc, char** argv) {
    using namespace mvn;
    app::prepare_process();
    // The organisation's say over the engine counts from its first web view.
    webshell::set_engine_settings(policy::engine_settings_of(policy::system_policies()));
    auto platform_backend =
        [](const webshell::Context& context) -> webshell::Result<std::shared_ptr<webshell::Backend>> {
        auto backend = webshell::make_platform_backend(context.identifier, context.service_domain);
        if (!backend) return std::unexpected(backend.error());
        return std::shared_ptr<webshell::Backend>(std::move(*backend));
    };
    return app::run_shell(app::program_args(argc, argv), webshell::context_data(), platform_backend);
}
