#include "features/bridge/node_available.hpp"

#include <optional>
#include <thread>

#include "os/process.hpp"

namespace mvn::bridge {

namespace {

void sleep_until_done(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

bool node_available(const WaitUntil& wait, std::chrono::milliseconds limit) {
    os::ProcessLaunch probe;
    probe.program = "node";
    probe.args = {"--version"};
    probe.stdout_stream = os::NullStream{};
    probe.stderr_stream = os::NullStream{};
    auto process = os::start_process(probe);
    if (!process) return false;

    // The exit code once seen; a failed query ends the wait as "not available".
    std::optional<int> code;
    bool query_failed = false;
    const auto ended = [&] {
        if (code || query_failed) return true;
        auto state = (*process)->try_wait();
        if (!state) query_failed = true;
        else if (*state) code = **state;
        return code.has_value() || query_failed;
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    (wait ? wait : WaitUntil(sleep_until_done))(ended, deadline);
    if (!ended()) {
        // Too late: the probe is ended and reaped, not left behind.
        (void)(*process)->terminate();
        (void)(*process)->wait();
        return false;
    }
    return code == 0;
}

}  // namespace mvn::bridge
