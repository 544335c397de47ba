#pragma once
// An app on the in-memory backend with the shell's four commands registered as recording
// stand-ins, and a "main" window the test can play the page of.
#include <memory>
#include <string>
#include <vector>

#include "webshell/app.hpp"
#include "webshell/backend_memory.hpp"

namespace mvn::webshell::testing {

inline const std::vector<std::string> shell_commands{"shell_bridge_start", "shell_bridge_status", "shell_bridge_stop",
                                                     "shell_notify"};

struct ShellFixture {
    // frontend_base: the release variant's base by default; pass the development URL for that one.
    explicit ShellFixture(std::string frontend_base = "https://app.murmelvane.com/",
                          std::vector<Command> extra = {}) {
        auto context = assemble_context(context_data());
        context->frontend_base = std::move(frontend_base);
        AppBuilder builder;
        for (auto& name : shell_commands)
            builder.command({name, {}, [this, name](App&, const Json&) -> CommandResult {
                                 ran.push_back(name);
                                 return "ran " + name;
                             }});
        for (auto& command : extra) builder.command(std::move(command));
        auto built = builder.build(std::move(*context), backend, {"murmelvane"});
        app = std::make_unique<App>(*built->app);
    }

    std::shared_ptr<MemoryWindow> open(const std::string& label, const std::string& url) {
        WindowOptions options;
        options.label = label;
        options.title = "Murmelvane";
        options.url = url;
        auto window = app->create_window(std::move(options));
        return window ? backend->window(label) : nullptr;
    }

    std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
    std::unique_ptr<App> app;
    std::vector<std::string> ran;
};

}  // namespace mvn::webshell::testing
