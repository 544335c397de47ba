#pragma once
// NotifyGate: lets at most one notification through per second, for the whole process.
// It holds the monotonic time at which the last request was accepted (none until the first),
// behind a lock of its own. Only shell_notify uses it, on the main thread.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

#include "util/guarded.hpp"

namespace mvn::notifications {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

class NotifyGate {
public:
    enum class Refusal {
        lock_unusable,  // an earlier holder failed while holding the lock
        too_soon,       // less than one second since the last accepted request
    };

    // Tests pass a clock of their own; the shell uses the steady clock.
    explicit NotifyGate(MonotonicClock clock = std::chrono::steady_clock::now);

    // Accepts the request and stamps it with the current time, or refuses it and leaves the
    // stamp as it was (a refused request does not restart the one-second window).
    std::expected<void, Refusal> admit();

private:
    MonotonicClock clock_;
    util::Guarded<std::optional<std::chrono::steady_clock::time_point>> last_accepted_;
};

}  // namespace mvn::notifications
