#include "webshell/start_trace.hpp"

#include <chrono>
#include <cstdlib>
#include <string>

#include "util/diagnostic.hpp"

namespace mvn::webshell {

namespace {

// Taken while the executable's statics are initialised, before main: close enough to exec.
const auto process_began = std::chrono::steady_clock::now();

bool tracing() {
    static const bool on = [] {
        const char* value = std::getenv("MVN_TRACE_STARTUP");
        return value && std::string_view(value) == "1";
    }();
    return on;
}

}  // namespace

void trace_start_step(std::string_view step) {
    if (!tracing()) return;
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - process_began).count();
    util::write_diagnostic("启动跟踪：" + std::to_string(static_cast<long>(ms)) + " ms " + std::string(step));
}

}  // namespace mvn::webshell
