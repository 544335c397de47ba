#include <gtest/gtest.h>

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

}  // namespace
