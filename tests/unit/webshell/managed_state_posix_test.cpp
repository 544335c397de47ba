// Programming errors abort; death tests run where forking them is cheap.
#include <gtest/gtest.h>

#include "webshell/app.hpp"
#include "webshell/backend_memory.hpp"

namespace {

using namespace mvn::webshell;

// Only a type to register; its value is never read.
struct Counter {
    int value = 0;
};

// A second manage of one type must abort with "registered twice", and state of an unregistered
// type with "never registered". The threadsafe style re-runs the test binary for each death test
// instead of only forking.
TEST(ManagedStateDeathTest, RegisteringATypeTwiceOrReadingAnUnregisteredOneAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto built = AppBuilder().build(*assemble_context(context_data()), std::make_shared<MemoryBackend>(), {"m"});
    ASSERT_TRUE(built && built->app);
    App app = *built->app;
    app.manage<Counter>();
    EXPECT_DEATH(app.manage<Counter>(), "managed state registered twice");
    EXPECT_DEATH(app.state<std::string>(), "managed state never registered");
}

}  // namespace
