/*
 * Tests the application object that AppBuilder builds over an in-memory backend. Managed state is
 * kept once per type and shared by every copy of App. Setup steps run in the order given, before
 * the loop delivers its first run event. Run events arrive as ready, requested, then exit. run
 * returns the exit code, or the text of the first failing setup step, in which case later steps
 * and all events are skipped.
 */
#include <gtest/gtest.h>

#include <thread>

#include "webshell/app.hpp"
#include "webshell/backend_memory.hpp"

namespace {

using namespace mvn::webshell;

// A plain type that serves only as the key for managed state.
struct Counter {
    int value = 0;
};

// Failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value.
Context test_context() {
    auto context = assemble_context(context_data());
    EXPECT_TRUE(context.has_value());
    return *context;
}

TEST(App, ManagedStateIsRegisteredOncePerType) {
    auto backend = std::make_shared<MemoryBackend>();
    auto built = AppBuilder().build(test_context(), backend, {"murmelvane"});
    ASSERT_TRUE(built && built->app);
    App app = *built->app;
    // No state of this type exists until manage is called.
    EXPECT_EQ(app.try_state<Counter>(), nullptr);
    // manage returns a reference to the stored value, so the increment lands in the state and 41
    // becomes 42.
    app.manage<Counter>(Counter{41}).value++;
    EXPECT_EQ(app.state<Counter>().value, 42);
    // A copy of App shares the same store, so the state has one address through either copy.
    App copy = app;
    EXPECT_EQ(&copy.state<Counter>(), &app.state<Counter>());
}

TEST(App, SetupRunsInOrderWhenTheLoopIsReadyAndExitEndsIt) {
    auto backend = std::make_shared<MemoryBackend>();
    std::vector<std::string> seen;
    AppBuilder builder;
    builder.setup([&](App&) { seen.push_back("one"); return Result<>{}; })
        .setup([&](App& app) {
            seen.push_back("two");
            // The thread captures its own copy of App, so it does not depend on this lambda's
            // frame; calling exit(7) from off the loop ends run with code 7.
            std::thread([app] { app.exit(7); }).detach();  // from a background task
            return Result<>{};
        })
        .on_run_event([&](App&, RunEvent e) { seen.push_back(e == RunEvent::exit ? "exit" : e == RunEvent::ready ? "ready" : "requested"); });
    auto built = builder.build(test_context(), backend, {"murmelvane"});
    ASSERT_TRUE(built && built->app);
    auto code = built->app->run();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 7);
    // Both setup steps run before ready, and requested comes before exit.
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "ready", "requested", "exit"}));
}

// At sign-out or shut-down the system may end the process as soon as it has been told: the exit
// event runs right then, inside the notice, and not a second time when the loop has ended.
TEST(App, TheEndOfTheSessionDeliversTheExitEventAtOnceAndOnlyOnce) {
    auto backend = std::make_shared<MemoryBackend>();
    std::vector<std::string> seen;
    AppBuilder builder;
    builder.setup([&](App&) {
               backend->post([&] {
                   // end_session delivers the exit event inside this call, which is why "exit" is
                   // recorded before "session over".
                   backend->end_session();
                   seen.push_back("session over");
               });
               return Result<>{};
           })
        .on_run_event([&](App&, RunEvent e) { seen.push_back(e == RunEvent::exit ? "exit" : e == RunEvent::ready ? "ready" : "requested"); });
    auto built = builder.build(test_context(), backend, {"murmelvane"});
    ASSERT_TRUE(built && built->app);
    auto code = built->app->run();
    ASSERT_TRUE(code);
    // Ending the session gives exit code 0.
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"ready", "requested", "exit", "session over"}));
    backend->end_session();  // after the loop: nothing left to do
    EXPECT_EQ(seen.size(), 4u);
}

TEST(App, AFailingSetupStepStopsTheRestAndTheLoop) {
    auto backend = std::make_shared<MemoryBackend>();
    std::vector<std::string> seen;
    AppBuilder builder;
    // The error from the first step ends setup, so the second step never runs, no run event is
    // delivered (not even ready), and run returns the error text.
    builder.setup([&](App&) { return Result<>(std::unexpected("no tray")); })
        .setup([&](App&) { seen.push_back("after"); return Result<>{}; })
        .on_run_event([&](App&, RunEvent) { seen.push_back("event"); });
    auto built = builder.build(test_context(), backend, {"murmelvane"});
    ASSERT_TRUE(built && built->app);
    auto code = built->app->run();
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error(), "no tray");
    EXPECT_TRUE(seen.empty());
}

}  // namespace
