#include "features/bridge/node_available.hpp"

#include "os/process.hpp"

namespace mvn::bridge {

bool node_available() {
    os::ProcessSpec probe;
    probe.program = "node";
    probe.args = {"--version"};
    probe.stdout_spec = os::NullStream{};
    probe.stderr_spec = os::NullStream{};
    auto process = os::start_process(probe);
    if (!process) return false;
    const auto code = (*process)->wait();
    return code && *code == 0;
}

}  // namespace mvn::bridge
