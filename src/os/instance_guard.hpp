#pragma once
// One running shell per user session. The first process claims the guard and receives the
// hand-overs of later starts on the main thread's event loop; a later start sends its payload,
// waits until the running shell has handled it, and learns that it must end. A running shell
// that does not answer within handover_limit (its loop hangs) costs a later start no more.
// instance_guard_linux.cpp: a flock'd lock file and a Unix socket in $XDG_RUNTIME_DIR (0700).
// instance_guard_win.cpp: the named mutex "<id>-sim", the hidden window "<id>-sic"/"<id>-siw",
// WM_COPYDATA tag 1542.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "os/descriptor_watch.hpp"

namespace mvn::os {

inline constexpr int handover_limit_seconds = 5;

class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;  // releases the lock / mutex and the hand-over endpoint
};

struct GuardClaim {
    enum class Outcome {
        first,        // this process holds the guard; guard is set
        handed_over,  // a running shell took the payload: end this process with status 0
        no_receiver,  // another holds the guard but nobody receives: run as a second full instance
        no_answer,    // the running shell did not take the payload in time: end this process, saying so
    };
    Outcome outcome = Outcome::first;
    std::unique_ptr<InstanceGuard> guard;
    std::string error;  // for no_answer: what happened
};

// payload: the hand-over bytes to send when another instance runs.
// on_handover: called on the main thread's event loop with the payload of each later start.
// watch: the main loop's descriptor watch, by which the Linux guard hears later starts (the
// Windows guard hears them through its window, on the loop that serves the thread's windows).
std::expected<GuardClaim, std::string> claim_instance_guard(
    std::string_view identifier, std::string_view payload,
    std::function<void(std::string payload)> on_handover, const WatchDescriptor& watch);

}  // namespace mvn::os
