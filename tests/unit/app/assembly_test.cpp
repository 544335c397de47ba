// The shell's assembly on the in-memory backend: facilities and set-up in their fixed order,
// the fatal paths, the login-start flag, and the exits that stop the bridge.
#include <gtest/gtest.h>

#include "app/run_shell.hpp"
#include "webshell/backend_memory.hpp"

namespace {

using namespace mvn;
using namespace mvn::webshell;
using app::ShellParts;

// Every slot records itself in the backend's operation log; the tray and the main window are
// real ones of the in-memory backend.
struct Recorder {
    // Shared, so that the factory given to run_shell hands the shell this same backend, and the
    // test can read its log after the run.
    std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
    // Read by the close handler below: false lets the main window close, true hides it and vetoes
    // the close.
    bool close_to_tray = false;
    // Runs on the loop once set-up is done (posted by the last set-up step).
    std::function<void(App&)> then = [](App& app) { app.exit(0); };

    ShellParts parts() {
        // Each slot logs through its own copy of the backend pointer, so the slots never depend on
        // the Recorder's lifetime.
        auto note = [b = backend](std::string what) { b->record(std::move(what)); };
        auto facility = [note](std::string name) {
            return Facility{name, [note, name](App&) -> Result<FacilityOutcome> {
                                note("facility " + name);
                                return FacilityOutcome::ready;
                            }};
        };
        auto step = [note](std::string name) {
            return [note, name](App&) -> Result<> {
                note("setup " + name);
                return {};
            };
        };
        // Passing with_body false leaves the body empty, which gives a command slot without a
        // body; shell_bridge_status uses this.
        auto command = [note](std::string name, std::vector<Arg> args, bool with_body = true) {
            CommandBody body;
            if (with_body)
                body = [note, name](App&, const Json&) -> CommandResult {
                    note("command " + name);
                    return nullptr;
                };
            return Command{name, std::move(args), std::move(body)};
        };
        // Designated initializers must follow the declaration order of ShellParts' members, so
        // this list keeps that order.
        return {
            .single_instance_guard = facility("single-instance"),
            .deep_link_registrar = facility("deep-link"),
            .url_opener = facility("opener"),
            .updater = facility("updater"),
            .login_item_manager = facility("autostart"),
            .message_dialog = facility("dialog"),
            .shell_notify = command("shell_notify", {{"title", JsonType::string}, {"body", JsonType::string}}),
            .shell_bridge_start = command("shell_bridge_start", {{"token", JsonType::string}}),
            .shell_bridge_stop = command("shell_bridge_stop", {}),
            .shell_bridge_status = command("shell_bridge_status", {}, false),
            .shell_set_badge = command("shell_set_badge", {{"count", JsonType::any}}),
            .register_notify_gate = step("notify-gate"),
            .register_bridge_state = step("bridge-state"),
            .load_shell_settings = step("settings"),
            .register_url_protocols = step("url-protocols"),
            .subscribe_deep_links = step("deep-links"),
            .build_tray = [](App& app) -> Result<> {
                TrayOptions options;
                options.id = "main-tray";
                options.menu = {{TrayMenuItem::Kind::plain, "quit", "退出 Murmelvane"}};
                // Weak, as the real tray's handlers: the tray belongs to the application.
                options.on_menu_item = [weak = WeakApp(app)](const std::string& id) {
                    // Only the "quit" item exits, with status 0. Other ids, or an application that
                    // is already gone, do nothing.
                    if (auto app = weak.lock(); app && id == "quit") app->exit(0);
                };
                // A failing create_tray, as fail("create_tray", ...) arranges, returns its error,
                // and that error ends set-up.
                auto tray = app.create_tray(std::move(options));
                if (!tray) return std::unexpected(tray.error());
                return {};
            },
            .start_update_task = step("update-task"),
            .create_main_window = [](App& app, bool at_login, std::function<bool()> on_close) {
                WindowOptions options;
                options.label = "main";
                options.url = app.context().frontend_base;
                // A login start creates the main window hidden; every other start creates it
                // shown.
                options.visible = !at_login;
                options.on_close_requested = std::move(on_close);
                return app.create_window(std::move(options));
            },
            .close_handler = [this, note](App& app) -> std::function<bool()> {
                note("setup close-handler");
                // Posting defers then until the loop runs the posted work, after every set-up step
                // has returned, so a test's actions see a finished shell.
                app.post([this, app]() mutable { then(app); });
                return [this, weak = WeakApp(app)] {
                    auto app = weak.lock();
                    // Returning false means no veto, so the window closes. With close_to_tray set,
                    // the main window is hidden and true vetoes the close.
                    if (!app || !close_to_tray) return false;
                    (void)app->window("main")->hide();
                    return true;
                };
            },
            .stop_bridge = [note](App&) { note("bridge_stop"); },
            .save_window_state = [](App&) {},
        };
    }

    // Uses the arguments of a plain start unless a test gives others, and a backend factory that
    // always succeeds with this recorder's backend.
    int run(std::vector<std::string> args = {"murmelvane"}) {
        return app::run_shell(std::move(args), context_data(), [this](const Context&) {
            return Result<std::shared_ptr<Backend>>(backend);
        }, parts());
    }
};

// The six facility notes, in the order the tests expect them to be logged, all before "run".
const std::vector<std::string> facilities{"facility single-instance", "facility deep-link", "facility opener",
                                          "facility updater",         "facility autostart", "facility dialog"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With the default then, the shell exits as soon as set-up is done. The log ends with "quit"
// followed by "bridge_stop".
TEST(Assembly, FacilitiesThenSetUpInTheirFixedOrder) {
    Recorder shell;
    EXPECT_EQ(shell.run(), 0);
    EXPECT_EQ(shell.backend->operations(),
              concat(facilities, {"run", "setup notify-gate", "setup bridge-state", "setup settings",
                                  "setup url-protocols", "setup deep-links", "create_tray main-tray",
                                  "setup update-task", "create_window main", "setup close-handler", "quit",
                                  "bridge_stop"}));
}

TEST(Assembly, ATrayThatFailsStopsSetUpBeforeTheMainWindowExists) {
    Recorder shell;
    shell.backend->fail("create_tray", "no notification area");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(shell.run(), app::failed_start_status);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to setup app: no notification area\n");
    const auto ops = shell.backend->operations();
    // The log stops at the failed "create_tray main-tray" and then "quit". No update task, main
    // window, close handler or bridge_stop follows.
    EXPECT_EQ(ops, concat(facilities, {"run", "setup notify-gate", "setup bridge-state", "setup settings",
                                       "setup url-protocols", "setup deep-links", "create_tray main-tray", "quit"}));
}

TEST(Assembly, AStartAtLoginCreatesTheWindowHidden) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases{
        {{"murmelvane"}, false},
        {{"murmelvane", "--autostart"}, true},
        {{"murmelvane", "--autostart2"}, false},
        {{"murmelvane", "--AUTOSTART"}, false},
    };
    // Only the exact "--autostart" counts as a login start; a longer flag or another letter case
    // starts the window visible.
    for (auto& [args, at_login] : cases) {
        Recorder shell;
        bool visible = true;
        // Reads visibility from inside the loop, while the window still exists, then exits with 0.
        shell.then = [&](App& app) {
            visible = app.window("main")->is_visible();
            app.exit(0);
        };
        EXPECT_EQ(shell.run(args), 0);
        EXPECT_EQ(visible, !at_login) << args.back();
    }
}

TEST(Assembly, EveryOrderlyExitStopsTheBridgeOnce) {
    struct Case {
        const char* name;
        bool close_to_tray;
        std::function<void(Recorder&, App&)> act;
    };
    const Case cases[] = {
        {"quit from the tray", true, [](Recorder& r, App&) { r.backend->tray("main-tray")->choose("quit"); }},
        {"main window closed without close-to-tray", false,
         [](Recorder& r, App&) { EXPECT_TRUE(r.backend->window("main")->request_close()); }},
        {"main window hidden to the tray, then quit", true,
         [](Recorder& r, App&) {
             // The close-to-tray handler vetoed the close, so request_close answers false, the
             // window is hidden, and the bridge has not been stopped yet.
             EXPECT_FALSE(r.backend->window("main")->request_close());
             EXPECT_FALSE(r.backend->window("main")->is_visible());
             EXPECT_TRUE(r.backend->operations("bridge_stop").empty());
             r.backend->tray("main-tray")->choose("quit");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder shell;
        shell.close_to_tray = c.close_to_tray;
        // Captures by reference are sound here because run returns only after the loop that calls
        // then has ended.
        shell.then = [&](App& app) { c.act(shell, app); };
        EXPECT_EQ(shell.run(), 0);
        // Whichever path ends the run, bridge_stop is logged exactly once, and only as the very
        // last operation, after "quit".
        EXPECT_EQ(shell.backend->operations("bridge_stop").size(), 1u);
        EXPECT_EQ(shell.backend->operations().back(), "bridge_stop");
    }
}

TEST(Assembly, StartsThatCannotBeBuiltEndWith101AndShowNothing) {
    {
        Recorder shell;
        ::testing::internal::CaptureStderr();
        // A backend factory that fails ends the start with status 101 and the factory's error on
        // stderr. Nothing can be logged, since no backend exists.
        const int status = app::run_shell({"murmelvane"}, context_data(), [](const Context&) {
            return Result<std::shared_ptr<Backend>>(std::unexpected(std::string("cannot open display")));
        }, shell.parts());
        EXPECT_EQ(status, 101);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Murmelvane desktop shell failed to start: cannot open display\n");
    }
    {
        Recorder shell;
        auto parts = shell.parts();
        // Replacing the init means "facility autostart" is never logged. The error is reported
        // with the facility's name in front of it.
        parts.login_item_manager.init = [](App&) -> Result<FacilityOutcome> {
            return std::unexpected(std::string("executable path unknown"));
        };
        ::testing::internal::CaptureStderr();
        const int status = app::run_shell({"murmelvane"}, context_data(), [&](const Context&) {
            return Result<std::shared_ptr<Backend>>(shell.backend);
        }, std::move(parts));
        EXPECT_EQ(status, 101);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Murmelvane desktop shell failed to start: autostart: executable path unknown\n");
        // The first four entries are single-instance, deep-link, opener and updater. Dialog, which
        // comes after autostart, never runs, and neither does the loop.
        EXPECT_EQ(shell.backend->operations(), (std::vector<std::string>{facilities.begin(), facilities.begin() + 4}));
    }
}

TEST(Assembly, ASecondStartEndsInsideTheGuardWithStatusZero) {
    Recorder shell;
    auto parts = shell.parts();
    // The guard's own note is replaced too, so an empty log shows that the start stopped at the
    // very first facility with status 0.
    parts.single_instance_guard.init = [](App&) -> Result<FacilityOutcome> { return FacilityOutcome::end_process; };
    const int status = app::run_shell({"murmelvane", "murmelvane://o/chat/42"}, context_data(), [&](const Context&) {
        return Result<std::shared_ptr<Backend>>(shell.backend);
    }, std::move(parts));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(shell.backend->operations().empty());  // no other facility, no loop, no window, no tray
}

TEST(Assembly, TheCommandTableDeclaresTheShellCommandsArguments) {
    Recorder shell;
    shell.then = [&](App& app) {
        auto main = shell.backend->window("main");
        // Arguments are checked before a body runs.
        EXPECT_FALSE(main->invoke("shell_notify", {{"body", "b"}})->ok);
        EXPECT_FALSE(main->invoke("shell_bridge_start", {{"token", 42}})->ok);
        EXPECT_TRUE(main->invoke("shell_notify", {{"title", "t"}, {"body", "b"}})->ok);
        EXPECT_TRUE(main->invoke("shell_bridge_start", {{"token", "x"}})->ok);
        EXPECT_TRUE(main->invoke("shell_bridge_stop")->ok);
        // JsonType::any accepts a value of any type, but the argument must still be present.
        EXPECT_FALSE(main->invoke("shell_set_badge")->ok);
        EXPECT_TRUE(main->invoke("shell_set_badge", {{"count", 3}})->ok);
        // A slot without a body answers that clearly.
        EXPECT_EQ(main->invoke("shell_bridge_status")->value, "Command shell_bridge_status is not available in this shell");
        // A name outside the table reaches no body.
        EXPECT_EQ(main->invoke("shell_bridge")->value, "Command shell_bridge not allowed by ACL");
        app.exit(0);
    };
    EXPECT_EQ(shell.run(), 0);
    // Only the four calls that passed their argument checks are logged, each once, in call order.
    // Rejected calls and the slot without a body log nothing.
    EXPECT_EQ(shell.backend->operations("command"),
              (std::vector<std::string>{"command shell_notify", "command shell_bridge_start", "command shell_bridge_stop",
                                        "command shell_set_badge"}));
}

}  // namespace
