#pragma once
// Whether Node.js answers on this machine: `node --version`, found on the search path, exits 0
// within a time limit. Runs the probe anew on every call. A node that hangs (a broken install,
// a wrapper waiting for input) counts as not available once the limit has passed, and is
// ended.
#include <chrono>
#include <functional>

namespace mvn::bridge {

inline constexpr std::chrono::milliseconds node_check_limit = std::chrono::seconds(5);

// How the caller waits for the probe: until done() holds or the deadline passes. The shell
// passes its loop's wait, so the window stays responsive; the default sleeps.
using WaitUntil =
    std::function<void(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)>;

bool node_available(const WaitUntil& wait = {}, std::chrono::milliseconds limit = node_check_limit);

}  // namespace mvn::bridge
