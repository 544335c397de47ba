/*
 * Doubles from 2 s: failures 1 gives 2, 3 gives 8, 6 gives 60 (64 capped); 0 or less gives 2.
 */
#include "features/offline/retry_schedule.hpp"

namespace mvn::offline {

namespace {
constexpr std::chrono::seconds first{2}, longest{60};
}  // namespace

std::chrono::seconds retry_delay(int failures) {
    std::chrono::seconds delay = first;
    for (int i = 1; i < failures && delay < longest; ++i) delay *= 2;
    return delay < longest ? delay : longest;
}

}  // namespace mvn::offline
