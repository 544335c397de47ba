/*
 * Rate-limits notifications: admit reads the injected clock under the Guarded lock and compares it
 * with the last accepted stamp, reporting a lock failure or a short interval as a Refusal.
 */
#include "features/notifications/notify_gate.hpp"

#include <utility>

namespace mvn::notifications {

NotifyGate::NotifyGate(MonotonicClock clock) : clock_(std::move(clock)) {}

std::expected<void, NotifyGate::Refusal> NotifyGate::admit() {
    using namespace std::chrono_literals;
    const auto admitted = last_accepted_.with([&](auto& stamp) {
        const auto now = clock_();
        if (stamp) {
            // A clock that reads earlier than the stamp counts as no time elapsed.
            const auto elapsed =
                now > *stamp ? now - *stamp : std::chrono::steady_clock::duration::zero();
            // With a stamp at 10.0 s, a request at 10.7 s is refused and one at 11.0 s passes,
            // because 1 s is not under 1 s.
            if (elapsed < 1s) return false;
        }
        stamp = now;
        return true;
    });
    if (!admitted) return std::unexpected(Refusal::lock_unusable);
    if (!*admitted) return std::unexpected(Refusal::too_soon);
    return {};
}

}  // namespace mvn::notifications
