#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/start_settled.hpp"

namespace {

using namespace std::chrono_literals;
using mvn::app::StartSettled;
using Clock = std::chrono::steady_clock;

TEST(StartSettled, AWaiterIsReleasedByTheOpeningNotByTheLimit) {
    StartSettled settled;
    const auto began = Clock::now();
    std::thread waiter([&] { settled.wait(30s); });
    std::this_thread::sleep_for(20ms);
    settled.open();
    waiter.join();
    EXPECT_LT(Clock::now() - began, 10s);

    // Once open it stays open: a later wait returns at once.
    const auto again = Clock::now();
    settled.wait(30s);
    EXPECT_LT(Clock::now() - again, 10s);
}

TEST(StartSettled, WithoutAnOpeningTheWaitEndsAtTheLimit) {
    StartSettled settled;
    const auto began = Clock::now();
    settled.wait(50ms);
    EXPECT_GE(Clock::now() - began, 50ms);
}

}  // namespace
