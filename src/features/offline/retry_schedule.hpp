#pragma once
// How long the offline page waits before it tries the address again: 2 s after the first
// failure, doubling after each further one, never more than 60 s.
#include <chrono>

namespace mvn::offline {

// failures: how many loads have failed in a row, 1 for the first.
std::chrono::seconds retry_delay(int failures);

}  // namespace mvn::offline
