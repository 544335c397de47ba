#include "app/run_shell.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/large_stack_thread.hpp"
#include "app/start_failure.hpp"
#include "features/updater/update_task.hpp"
#include "util/diagnostic.hpp"
#include "webshell/context.hpp"
#include "webshell/start_trace.hpp"

namespace mvn::app {

namespace {

constexpr std::chrono::seconds update_task_grace{2};

int failed_to_start(const std::string& error) {
    std::fprintf(stderr, "Murmelvane desktop shell failed to start: %s\n", error.c_str());
    tell_user_start_failed("Murmelvane desktop shell failed to start: " + error);
    return failed_start_status;
}

}  // namespace

int run_shell(std::vector<std::string> args, const webshell::ContextData& data, const BackendFactory& make_backend,
              ShellParts parts) {
    webshell::AppBuilder builder = assemble_shell(std::move(parts));

    // The context is large: it is assembled on a thread of its own, not on the main thread's
    // default stack.
    std::optional<webshell::Result<webshell::Context>> context;
    if (!run_on_large_stack(context_stack_size, [&] { context = webshell::assemble_context(data); })) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
        return failed_start_status;
    }
    webshell::trace_start_step("application context ready");
    if (!*context) {
        util::write_diagnostic("应用上下文组装失败：" + context->error());
        return failed_start_status;
    }

    auto backend = make_backend(**context);
    if (!backend) return failed_to_start(backend.error());
    webshell::trace_start_step("display open, web context made");
    auto built = builder.build(std::move(**context), std::move(*backend), std::move(args));
    if (!built) return failed_to_start(built.error());
    if (!built->app) return built->exit_code;  // a second start handed over to the running shell
    webshell::trace_start_step("facilities ready");

    auto code = built->app->run();
    if (!code) {
        std::fprintf(stderr, "Failed to setup app: %s\n", code.error().c_str());
        tell_user_start_failed("Failed to setup app: " + code.error());
    }
    const int status = code ? *code : failed_start_status;
    // The update task may still be in a download: main must not return (and run the static
    // destructors) under its thread. It stops before its next step; one that does not end in a
    // moment is left to the end of the process.
    if (!updater::end_update_task(update_task_grace)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace mvn::app
