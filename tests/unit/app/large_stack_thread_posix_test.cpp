#include <gtest/gtest.h>
#include <pthread.h>

#include "app/large_stack_thread.hpp"

namespace {

TEST(LargeStackThread, RunsTheWorkOnAThreadWithTheRequestedStack) {
    std::size_t stack = 0;
    pthread_t caller = pthread_self(), runner{};
    ASSERT_TRUE(mvn::app::run_on_large_stack(mvn::app::context_stack_size, [&] {
        runner = pthread_self();
        pthread_attr_t attr;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    }));
    EXPECT_FALSE(pthread_equal(caller, runner));
    EXPECT_GE(stack, std::size_t(8 * 1024 * 1024));
}

}  // namespace
