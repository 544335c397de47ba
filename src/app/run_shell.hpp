#pragma once
// Process entry as a function: the context assembled on a thread with an 8 MiB stack, the shell
// built on the backend with its facilities, the run loop, and the fatal paths of a start that
// cannot go on. Returns the process's exit status.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.hpp"
#include "webshell/context.hpp"
#include "webshell/context_data.hpp"

namespace mvn::app {

// A start that cannot be built, or whose set-up fails.
inline constexpr int failed_start_status = 101;

// Builds the platform's backend from the assembled context (its identifier, its service domain).
using BackendFactory =
    std::function<webshell::Result<std::shared_ptr<webshell::Backend>>(const webshell::Context& context)>;

int run_shell(std::vector<std::string> args, const webshell::ContextData& data, const BackendFactory& make_backend,
              ShellParts parts = shell_parts());

}  // namespace mvn::app
