/*
 * Tests shell_notify and its NotifyGate against a hand-moved clock. Each request is checked first;
 * then the gate lets at most one through per second, counted from the last accepted request, and
 * hands it unchanged to the show callback. The clock is injected as a MonotonicClock callable, so
 * the test decides the time and can make one read throw, which leaves the gate's lock unusable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/notifications/shell_notify.hpp"

namespace {

using namespace mvn::notifications;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A monotonic clock that the test moves by hand.
struct FakeClock {
    Clock::time_point now = Clock::time_point{} + 1000h;
    bool fail_next = false;
    MonotonicClock source() {
        // The lambda captures this, so the FakeClock has to outlive every gate built from it.
        return [this] {
            // std::exchange resets the flag as it reads it, so only the next read throws.
            if (std::exchange(fail_next, false)) throw std::runtime_error("clock failed");
            return now;
        };
    }
};

struct Shell {
    FakeClock clock;
    // Built from clock.source(); clock is declared first, so it exists when the gate is made and
    // is destroyed after it.
    NotifyGate gate{clock.source()};
    std::vector<Toast> shown;

    // What the page hears: "" for null, or the message.
    std::string notify(NotifyRequest request) {
        const auto result =
            shell_notify(gate, std::move(request), [this](Toast t) { shown.push_back(std::move(t)); });
        return result ? "" : result.error();
    }
    std::string notify_valid() { return notify({"标题", "正文", std::nullopt}); }
};

// Refused at 0.5 s and 0.999 s after the first, accepted at exactly 1.0 s, so a full second is
// enough.
TEST(ShellNotify, LetsOneRequestThroughPerSecond) {
    Shell shell;
    EXPECT_EQ(shell.notify_valid(), "");
    shell.clock.now += 500ms;
    EXPECT_EQ(shell.notify_valid(), too_soon_message);
    shell.clock.now += 499ms;
    EXPECT_EQ(shell.notify_valid(), too_soon_message);
    shell.clock.now += 1ms;  // 1.0 s after the first
    EXPECT_EQ(shell.notify_valid(), "");
    shell.clock.now += 1h;
    EXPECT_EQ(shell.notify_valid(), "");
    EXPECT_EQ(shell.shown.size(), 3u);
}

// Rejected requests neither show anything nor move the start of the window.
TEST(ShellNotify, RejectedRequestsDoNotRestartTheWindow) {
    Shell shell;
    ASSERT_EQ(shell.notify_valid(), "");
    shell.clock.now += 600ms;
    EXPECT_EQ(shell.notify({" ", "b", std::nullopt}), title_message);
    EXPECT_EQ(shell.notify({"t", std::string(401, 'b'), std::nullopt}), body_message);
    EXPECT_EQ(shell.notify({"t", "b", "/o/x"}), canonical_message);
    EXPECT_EQ(shell.notify_valid(), too_soon_message);  // dropped at 0.6 s
    shell.clock.now += 400ms;
    EXPECT_EQ(shell.notify_valid(), "");  // 1.0 s after the accepted one, not after the rest
    EXPECT_EQ(shell.shown.size(), 2u);
}

// Moving back 5 s is refused as if no time had passed; 6 s forward from there is 1 s after the
// accepted request, so it passes.
TEST(ShellNotify, AClockThatReadsEarlierCountsAsNoTimeElapsed) {
    Shell shell;
    ASSERT_EQ(shell.notify_valid(), "");
    shell.clock.now -= 5s;
    EXPECT_EQ(shell.notify_valid(), too_soon_message);
    shell.clock.now += 6s;
    EXPECT_EQ(shell.notify_valid(), "");
}

// Titles and bodies reach the toast untrimmed and without escaping of markup characters.
TEST(ShellNotify, ShowsTheRequestAsGiven) {
    Shell shell;
    ASSERT_EQ(shell.notify({"  <b>&\"'  ", "", "/o/task/42"}), "");
    shell.clock.now += 1s;
    ASSERT_EQ(shell.notify({"t", "  body  ", std::nullopt}), "");
    ASSERT_EQ(shell.shown.size(), 2u);
    EXPECT_EQ(shell.shown[0].title, "  <b>&\"'  ");  // untrimmed
    EXPECT_EQ(shell.shown[0].body, "");
    EXPECT_EQ(shell.shown[0].route, "/o/task/42");
    EXPECT_EQ(shell.shown[1].body, "  body  ");
    EXPECT_EQ(shell.shown[1].route, std::nullopt);
}

// The exception from the clock reaches the caller, and afterwards the gate refuses with
// lock_unusable_message however much time passes, while a blank title still gets title_message.
TEST(ShellNotify, AnUnusableLockAnswersWithItsMessage) {
    Shell shell;
    shell.clock.fail_next = true;  // the holder fails while holding the gate's lock
    EXPECT_THROW(shell.notify_valid(), std::runtime_error);
    for (int i = 0; i < 2; ++i) {
        shell.clock.now += 10s;
        EXPECT_EQ(shell.notify_valid(), lock_unusable_message);
    }
    // Checks still run first.
    EXPECT_EQ(shell.notify({"", "", std::nullopt}), title_message);
    EXPECT_TRUE(shell.shown.empty());
}

}  // namespace
