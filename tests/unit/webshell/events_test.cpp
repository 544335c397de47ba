// Events between the shell and its pages (the page hears "deep-link://new-url" this way).
#include <gtest/gtest.h>

#include <thread>

#include "shell_fixture.hpp"

namespace {

using namespace mvn::webshell;
using mvn::webshell::testing::ShellFixture;

// The event name these tests listen and emit on.
constexpr const char* link_event = "deep-link://new-url";

// The listen reply's value is the listener id; delivered events carry it, and unlisten takes it as
// eventId. A native emit reaches both the native listener and the page, an event of another name
// reaches no page listener, and after unlisten only the native listener hears it, so native
// reaches 2 while the page keeps 1.
TEST(Events, PageListenersHearNativeEmitsUntilTheyUnlisten) {
    ShellFixture shell;
    auto main = shell.open("main", "https://app.murmelvane.com/");
    auto listened = main->invoke("plugin:event|listen", {{"event", link_event}, {"handler", 9001}});
    ASSERT_TRUE(listened && listened->ok);
    std::vector<Json> native;
    shell.app->listen(link_event, [&](const Json& payload) { native.push_back(payload); });

    const Json links = {"murmelvane://o/chat/42"};
    shell.app->emit(link_event, links);
    ASSERT_EQ(native, std::vector<Json>{links});
    auto events = main->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handler, 9001);
    EXPECT_EQ(events[0].event["event"], link_event);
    EXPECT_EQ(events[0].event["payload"], links);
    EXPECT_EQ(events[0].event["id"], listened->value);

    shell.app->emit("other-event", 1);
    EXPECT_EQ(main->events().size(), 1u);

    ASSERT_TRUE(main->invoke("plugin:event|unlisten", {{"event", link_event}, {"eventId", listened->value}})->ok);
    shell.app->emit(link_event, links);
    EXPECT_EQ(main->events().size(), 1u);
    EXPECT_EQ(native.size(), 2u);
}

TEST(Events, ThePageMayEmitToNativeListenersAndItself) {
    ShellFixture shell;
    auto main = shell.open("main", "https://app.murmelvane.com/");
    std::vector<Json> native;
    shell.app->listen(link_event, [&](const Json& payload) { native.push_back(payload); });
    main->invoke("plugin:event|listen", {{"event", link_event}, {"handler", 1}});
    auto emitted = main->invoke("plugin:event|emit", {{"event", link_event}, {"payload", {"murmelvane://o/x"}}});
    ASSERT_TRUE(emitted && emitted->ok);
    EXPECT_EQ(native, std::vector<Json>{Json{"murmelvane://o/x"}});
    EXPECT_EQ(main->events().size(), 1u);
    // emit_to names a window; others do not hear it.
    ASSERT_TRUE(main->invoke("plugin:event|emit_to", {{"target", "elsewhere"}, {"event", link_event}})->ok);
    EXPECT_EQ(main->events().size(), 1u);
    ASSERT_TRUE(main->invoke("plugin:event|emit_to",
                             {{"target", {{"kind", "Window"}, {"label", "main"}}}, {"event", link_event}})->ok);
    EXPECT_EQ(main->events().size(), 2u);
    auto bad = main->invoke("plugin:event|emit", {{"event", "no spaces"}});
    EXPECT_FALSE(bad->ok);
    EXPECT_TRUE(bad->value.get<std::string>().starts_with("invalid event name"));
}

TEST(Events, ANewDocumentDropsThePreviousDocumentsListeners) {
    ShellFixture shell;
    auto main = shell.open("main", "https://app.murmelvane.com/");
    main->invoke("plugin:event|listen", {{"event", link_event}, {"handler", 1}});
    // A page message with the window's invoke key and document set to true announces a new
    // document, and the listener from before must no longer hear the emit.
    main->send_page_message(Json{{"key", *main->invoke_key()}, {"document", true}}.dump());
    shell.app->emit(link_event, Json::array());
    EXPECT_TRUE(main->events().empty());
}

// An emit on another thread must not run the listener there; the listener runs on the test thread
// once the backend runs its pending work.
TEST(Events, EmitsFromOtherThreadsArriveOnTheMainThread) {
    ShellFixture shell;
    std::thread::id heard_on;
    shell.app->listen("x", [&](const Json&) { heard_on = std::this_thread::get_id(); });
    // The lambda holds its own copy of the App.
    std::thread([app = *shell.app] { app.emit("x", 1); }).join();
    // A default thread id means the listener has not run yet.
    EXPECT_EQ(heard_on, std::thread::id());  // not yet: it waits for the loop
    shell.backend->run_pending();
    EXPECT_EQ(heard_on, std::this_thread::get_id());
}

}  // namespace
