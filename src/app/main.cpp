// Process entry: the context on a thread with a large stack, the shell built on the platform's
// backend, the run loop, and the fatal paths of a start that cannot go on.
#include <cstdio>
#include <optional>

#include "app/large_stack_thread.hpp"
#include "app/program_args.hpp"
#include "app/shell.hpp"
#include "webshell/context.hpp"
#include "webshell/platform_backend.hpp"

namespace {

int fail_to_start(const std::string& error) {
    std::fprintf(stderr, "Murmelvane desktop shell failed to start: %s\n", error.c_str());
    return 101;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mvn;
    std::vector<std::string> args = app::program_args(argc, argv);

    std::optional<webshell::Result<webshell::Context>> context;
    if (!app::run_on_large_stack(app::context_stack_size,
                                 [&] { context = webshell::assemble_context(webshell::context_data()); })) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
        return 101;
    }
    if (!*context) {
        std::fprintf(stderr, "[shell] 应用上下文组装失败：%s\n", context->error().c_str());
        return 101;
    }

    auto backend = webshell::make_platform_backend((*context)->identifier);
    if (!backend) return fail_to_start(backend.error());
    auto built = app::assemble_shell().build(std::move(**context), std::move(*backend), std::move(args));
    if (!built) return fail_to_start(built.error());
    if (!built->app) return built->exit_code;  // handed over to the running shell

    auto code = built->app->run();
    if (!code) {
        std::fprintf(stderr, "Failed to setup app: %s\n", code.error().c_str());
        return 101;
    }
    return *code;
}
