#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "features/bridge/node_available.hpp"
#include "support/scratch.hpp"

namespace {

using mvn::test::ScopedEnv;
using mvn::test::TempDir;
using mvn::test::write_file;

// A stand-in `node` first on the search path decides the answer.
TEST(NodeAvailable, OnlyANodeThatExitsZeroOnVersionCounts) {
    struct Case {
        const char* stand_in;  // nullptr: no node at all
        bool available;
    };
    const Case cases[] = {
        {nullptr, false},
        {"#!/bin/sh\nexit 1\n", false},
        {"#!/bin/sh\necho v99.0.0; echo noise >&2; exit 0\n", true},
        // Proves the probe's single argument.
        {"#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = --version ]\n", true},
        {"#!/bin/sh\nkill -9 $$\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stand_in ? c.stand_in : "(none)");
        TempDir bin;
        if (c.stand_in) write_file(bin / "node", c.stand_in, true);
        ScopedEnv path("PATH", bin.path().string());
        EXPECT_EQ(mvn::bridge::node_available(), c.available);
    }
}

// A node that never answers counts as not available once the limit has passed, and is ended
// and reaped rather than left behind. The wait is the caller's: its loop keeps getting turns.
TEST(NodeAvailable, AHungNodeIsNotAvailableAfterTheLimitAndIsEnded) {
    TempDir bin;
    write_file(bin / "node", "#!/bin/sh\necho $$ > \"$MVN_TEST_PID\"\nexec /bin/sleep 600\n", true);
    ScopedEnv path("PATH", bin.path().string());
    ScopedEnv pid_file("MVN_TEST_PID", (bin / "pid").string());

    int turns = 0;
    const mvn::bridge::WaitUntil counting = [&turns](const std::function<bool()>& done,
                                                     std::chrono::steady_clock::time_point deadline) {
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            ++turns;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    for (const bool own_wait : {false, true}) {
        SCOPED_TRACE(own_wait ? "the caller's wait" : "the default wait");
        std::filesystem::remove(bin / "pid");
        EXPECT_FALSE(mvn::bridge::node_available(own_wait ? counting : mvn::bridge::WaitUntil{},
                                                 std::chrono::milliseconds(1000)));
        ASSERT_TRUE(std::filesystem::exists(bin / "pid"));  // it ran, and was stopped after that
        const int pid = std::stoi(mvn::test::read_file(bin / "pid"));
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
    EXPECT_GT(turns, 1);
}

}  // namespace
