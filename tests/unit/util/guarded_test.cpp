#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "util/guarded.hpp"

namespace {

using mvn::util::Guarded;

TEST(Guarded, RunsUnderTheLockAndReturnsTheResult) {
    Guarded<int> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) ASSERT_TRUE(counter.with([](int& n) { ++n; }));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter.with([](int& n) { return n; }), 40000);
}

TEST(Guarded, AHolderThatFailsLeavesTheLockUnusable) {
    Guarded<int> value(1);
    EXPECT_THROW(value.with([](int& n) {
        n = 2;
        throw std::runtime_error("failed half-way");
    }),
                 std::runtime_error);
    for (int i = 0; i < 2; ++i) {
        bool ran = false;
        const auto result = value.with([&](int& n) {
            ran = true;
            return n;
        });
        EXPECT_FALSE(result.has_value());
        EXPECT_FALSE(ran);
    }
}

}  // namespace
