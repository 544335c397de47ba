#include "features/bridge/bridge_state.hpp"

namespace mvn::bridge {

bool bridge_running(BridgeState& state) {
    const auto running = state.agent.with([](AgentSlot& slot) {
        if (!slot) return false;
        const auto ended = slot->try_wait();
        if (ended && !ended->has_value()) return true;
        slot.reset();  // ended, or no longer answering: either way it is not ours to track
        return false;
    });
    return running.value_or(false);
}

void bridge_stop(BridgeState& state) {
    (void)state.agent.with([](AgentSlot& slot) {
        const AgentSlot agent = std::move(slot);
        if (!agent) return;
        // SIGKILL/TerminateProcess: the wait that follows is short.
        (void)agent->terminate();
        (void)agent->wait();
    });
}

}  // namespace mvn::bridge
