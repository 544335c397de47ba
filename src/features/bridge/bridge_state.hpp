#pragma once
// BridgeState: the bridge agent process the shell runs, if any (at most one), behind a lock of
// its own. The page's bridge commands and the shell's exit reach it through the managed state.
#include <memory>

#include "os/process.hpp"
#include "util/guarded.hpp"
#include "util/save_trouble.hpp"

namespace mvn::bridge {

using AgentSlot = std::unique_ptr<os::Process>;

struct BridgeState {
    util::Guarded<AgentSlot> agent;
    // Failed writes of the agent's script, reported once for a run of them (main thread).
    util::SaveTrouble script_trouble{"订阅桥脚本"};
};

// True while the held agent runs. An agent seen to have ended, or one that can no longer be
// asked, is released and the slot emptied. False when the lock is unusable.
bool bridge_running(BridgeState& state);

// Takes the agent out of the slot, kills it and waits for its end. Errors are dropped; an
// unusable lock makes this do nothing.
void bridge_stop(BridgeState& state);

}  // namespace mvn::bridge
