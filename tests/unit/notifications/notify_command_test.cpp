/*
 * Drives the shell_notify command through the in-memory webshell backend: the page in the main
 * window invokes it, the command checks the arguments and the gate, and a recording presenter
 * keeps each toast with its click handler. The click tests then run that handler, sometimes from
 * another thread, and check on the backend's loop that the main window is shown, restored, focused
 * and sent to the route. Once the window or the app is gone, a click must change nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "features/notifications/notify_command.hpp"
#include "features/notifications/notify_request.hpp"
#include "features/notifications/shell_notify.hpp"
#include "webshell/backend_memory.hpp"

namespace {

using namespace mvn::notifications;
using namespace mvn::webshell;

// Stands in for the desktop: it keeps each toast and its activation callback instead of showing
// anything, so a test can fire a click later from any thread.
struct RecordingPresenter : ToastPresenter {
    std::vector<Toast> toasts;
    std::vector<std::function<void()>> clicks;
    Result<> present(const Toast& toast, std::function<void()> on_activate) override {
        toasts.push_back(toast);
        clicks.push_back(std::move(on_activate));
        return {};
    }
};

// The shell with shell_notify installed and its main window on a page of the web origin.
struct Shell {
    std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    // Optional so a test can reset it and drop the app while the presenter and its stored
    // callbacks live on.
    std::optional<App> app;
    std::shared_ptr<MemoryWindow> main;

    explicit Shell(const std::string& page = "https://app.murmelvane.com/inbox?tab=2#latest") {
        auto context = assemble_context(context_data());
        EXPECT_TRUE(context);
        // The page of the web origin in the main window may call the command.
        context->acl.grants["shell_notify"] = {Grant{OriginKind::local, std::nullopt, {"main"}, {"main"}}};
        // The app gets only the shell_notify command, bound to the shared presenter that the tests
        // inspect.
        auto built = AppBuilder().command(shell_notify_command(presenter)).build(*context, backend, {"murmelvane"});
        EXPECT_TRUE(built && built->app);
        app = built->app;
        // Every Shell builds its own app and gate, so no test inherits another's one-per-second
        // window.
        EXPECT_TRUE(register_notify_gate(*app));
        WindowOptions options;
        options.label = "main";
        options.url = page;
        EXPECT_TRUE(app->create_window(std::move(options)));
        main = backend->window("main");
    }

    // Invokes the command as the page would; a failed invoke fails the test and hands back a
    // default PageReply.
    PageReply notify(const Json& args) {
        auto reply = main->invoke("shell_notify", args);
        EXPECT_TRUE(reply);
        return reply.value_or(PageReply{});
    }
};

// The second call comes within the same second and is dropped with too_soon_message; the third,
// with only an ideographic space as title, gets title_message instead, so the argument checks
// decide before the gate.
TEST(ShellNotifyCommand, AnswersThePageWithNullOrTheMessage) {
    Shell shell;
    auto accepted = shell.notify({{"title", "新消息"}, {"body", "你好"}, {"canonical", "/o/chat/7"}});
    EXPECT_TRUE(accepted.ok);
    EXPECT_EQ(accepted.value, nullptr);
    auto dropped = shell.notify({{"title", "新消息"}, {"body", ""}});
    EXPECT_FALSE(dropped.ok);
    EXPECT_EQ(dropped.value, too_soon_message);
    auto bad = shell.notify({{"title", "\u3000"}, {"body", ""}, {"canonical", nullptr}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value, title_message);

    ASSERT_EQ(shell.presenter->toasts.size(), 1u);
    EXPECT_EQ(shell.presenter->toasts[0].title, "新消息");
    EXPECT_EQ(shell.presenter->toasts[0].body, "你好");
    EXPECT_EQ(shell.presenter->toasts[0].route, "/o/chat/7");
}

// A missing canonical and an explicit JSON null both give a toast with no route.
TEST(ShellNotifyCommand, CanonicalAbsentOrNullMeansNoRoute) {
    for (const Json& args : {Json{{"title", "t"}, {"body", "b"}},
                             Json{{"title", "t"}, {"body", "b"}, {"canonical", nullptr}}}) {
        Shell shell;
        EXPECT_TRUE(shell.notify(args).ok);
        ASSERT_EQ(shell.presenter->toasts.size(), 1u);
        EXPECT_EQ(shell.presenter->toasts[0].route, std::nullopt);
    }
}

// Missing fields or a number where text belongs are refused before the gate, so the later valid
// request is still the first one accepted.
TEST(ShellNotifyCommand, ArgumentsOfTheWrongShapeNeverReachTheGate) {
    Shell shell;
    for (const Json& args : {Json{{"body", "b"}}, Json{{"title", "t"}}, Json{{"title", 1}, {"body", "b"}},
                             Json{{"title", "t"}, {"body", "b"}, {"canonical", 42}}}) {
        auto reply = shell.notify(args);
        EXPECT_FALSE(reply.ok) << args;
    }
    EXPECT_TRUE(shell.presenter->toasts.empty());
    EXPECT_TRUE(shell.notify({{"title", "t"}, {"body", "b"}}).ok);  // the gate is still empty
}

// The click handler runs off the loop thread and has to hand its work to the backend's loop;
// run_until pumps the loop until the window shows the route on its origin, with the page's path,
// query and fragment replaced.
TEST(ShellNotifyCommand, AClickOpensTheRouteInTheMainWindowOnTheLoop) {
    Shell shell;
    shell.main->hide();
    shell.main->minimize();
    ASSERT_TRUE(shell.notify({{"title", "t"}, {"body", "b"}, {"canonical", "/o/task/42"}}).ok);
    // The desktop runs the handler on a thread of its own.
    std::thread(shell.presenter->clicks.at(0)).join();
    EXPECT_TRUE(shell.backend->run_until([&] { return shell.main->url() == "https://app.murmelvane.com/o/task/42"; }));
    EXPECT_TRUE(shell.main->is_visible());
    EXPECT_FALSE(shell.main->minimized());
    EXPECT_TRUE(shell.main->focused());
}

TEST(ShellNotifyCommand, AClickWithoutRouteOnlyBringsTheWindowForward) {
    Shell shell;
    shell.main->hide();
    ASSERT_TRUE(shell.notify({{"title", "t"}, {"body", "b"}}).ok);
    shell.presenter->clicks.at(0)();
    EXPECT_TRUE(shell.backend->run_until([&] { return shell.main->is_visible(); }));
    EXPECT_TRUE(shell.main->focused());
    EXPECT_EQ(shell.main->url(), "https://app.murmelvane.com/inbox?tab=2#latest");
    // No navigate is recorded at all, not even one to the current address.
    EXPECT_TRUE(shell.backend->operations("navigate").empty());
}

// Destroying the main window before the click leaves the queued work nothing to act on: neither
// navigate nor show is recorded.
TEST(ShellNotifyCommand, AClickAfterTheMainWindowIsGoneDoesNothing) {
    Shell shell;
    ASSERT_TRUE(shell.notify({{"title", "t"}, {"body", "b"}, {"canonical", "/o/task/42"}}).ok);
    shell.main->destroy();
    shell.presenter->clicks.at(0)();
    shell.backend->run_pending();
    EXPECT_TRUE(shell.backend->operations("navigate").empty());
    EXPECT_TRUE(shell.backend->operations("show").empty());
}

TEST(ShellNotifyCommand, AToastDoesNotKeepTheShellAliveAndItsClickThenDoesNothing) {
    Shell shell;
    ASSERT_TRUE(shell.notify({{"title", "t"}, {"body", "b"}, {"canonical", "/o/task/42"}}).ok);
    // The presenter outlives the shell here, as a desktop's notification can.
    shell.app.reset();
    shell.presenter->clicks.at(0)();
    shell.backend->run_pending();
    EXPECT_TRUE(shell.backend->operations("navigate").empty());
    EXPECT_TRUE(shell.backend->operations("show").empty());
}

}  // namespace
