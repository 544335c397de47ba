#include "features/bridge/node_available.hpp"

#include "os/process.hpp"

namespace mvn::bridge {

bool node_available() {
    os::ProcessLaunch probe;
    probe.program = "node";
    probe.args = {"--version"};
    probe.stdout_stream = os::NullStream{};
    probe.stderr_stream = os::NullStream{};
    auto process = os::start_process(probe);
    if (!process) return false;
    const auto code = (*process)->wait();
    return code && *code == 0;
}

}  // namespace mvn::bridge
