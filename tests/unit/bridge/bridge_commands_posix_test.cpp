// The bridge commands as a page calls them through the command channel, on the in-memory
// backend. A stand-in `node` first on the search path answers the probe and, for the agent,
// records its pid, arguments and environment and then stays (as the real agent does).
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "features/bridge/bridge_commands.hpp"
#include "features/bridge/launch.hpp"
#include "features/policy/policies.hpp"
#include "support/scratch.hpp"
#include "webshell/backend_memory.hpp"

namespace {

using namespace mvn::webshell;
using mvn::bridge::BridgeState;
using mvn::test::eventually;
using mvn::test::read_file;
using mvn::test::ScopedEnv;
using mvn::test::TempDir;
using mvn::test::write_file;
namespace fs = std::filesystem;

constexpr const char* token = "session-token_0123456789.abc";

const char* const stand_in_node = R"(#!/bin/sh
[ "$1" = --version ] && exit 0
printf '%s\n' "$#" "$1" "$MVN_TOKEN" "$MVN_AI_BASE" > "$MVN_TEST_REPORTS/$$.tmp"
/bin/mv "$MVN_TEST_REPORTS/$$.tmp" "$MVN_TEST_REPORTS/$$"
exec /bin/sleep 120
)";

bool process_gone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class BridgeCommands : public ::testing::Test {
protected:
    TempDir scratch;
    ScopedEnv data_home{"XDG_DATA_HOME", (scratch / "data").string()};
    ScopedEnv reports_env{"MVN_TEST_REPORTS", (scratch / "reports").string()};
    ScopedEnv path{"PATH", (scratch / "bin").string()};
    std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
    std::vector<MessageDialog> dialogs;
    std::function<bool()> in_dialog = [] { return true; };
    std::optional<App> app;
    std::shared_ptr<MemoryWindow> page;

    void SetUp() override {
        fs::create_directories(scratch / "bin");
        fs::create_directories(scratch / "reports");
        write_file(scratch / "bin" / "node", stand_in_node, true);
        backend->answer_dialogs([this](const MessageDialog& d) {
            dialogs.push_back(d);
            return in_dialog();
        });
        AppBuilder builder;
        for (auto& command : mvn::bridge::bridge_commands()) builder.command(std::move(command));
        auto built = builder.build(bridge_context(), backend, {"murmelvane"});
        ASSERT_TRUE(built && built->app);
        app = *built->app;
        app->manage<BridgeState>();
        WindowOptions options;
        options.label = "main";
        options.url = "https://app.murmelvane.com/o/chat";
        ASSERT_TRUE(app->create_window(options));
        page = backend->window("main");
    }
    void TearDown() override {
        if (app) mvn::bridge::bridge_stop(app->state<BridgeState>());
    }

    static Context bridge_context() {
        auto context = assemble_context(context_data());
        EXPECT_TRUE(context.has_value());
        // Pages of the service's origin, whichever variant the test binary carries.
        Grant local;
        local.windows = {"main", "other"};
        Grant remote = local;
        remote.origin = OriginKind::remote;
        remote.remote = parse_url_pattern("https://app.murmelvane.com");
        for (const char* key : {"shell_bridge_start", "shell_bridge_stop", "shell_bridge_status"})
            context->acl.grants[key] = {local, remote};
        return *context;
    }

    // "null", the value's JSON, or "error: <message>".
    std::string call(const std::string& command, const Json& args = Json::object()) {
        const auto reply = page->invoke(command, args);
        if (!reply) return "(no reply)";
        return reply->ok ? reply->value.dump() : "error: " + reply->value.get<std::string>();
    }

    std::vector<int> agents() const {
        std::vector<int> pids;
        for (const auto& entry : fs::directory_iterator(scratch / "reports"))
            if (entry.path().extension().empty()) pids.push_back(std::stoi(entry.path().filename().string()));
        return pids;
    }
};

TEST_F(BridgeCommands, StartStatusAndStopAsThePageSeesThem) {
    EXPECT_EQ(call("shell_bridge_status"), R"({"nodeAvailable":true,"running":false})");
    EXPECT_EQ(call("shell_bridge_start", {{"token", token}}), "null");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "启动订阅桥");

    const auto dir = scratch / "data" / "com.murmelvane.desktop";
    const auto& script = context_data().agent_script;
    EXPECT_EQ(read_file(dir / "bridge.mjs"), std::string(script.begin(), script.end()));
    ASSERT_TRUE(eventually([&] { return agents().size() == 1; }));
    const int pid = agents()[0];
    EXPECT_EQ(read_file(scratch / "reports" / std::to_string(pid)),
              "1\n" + (dir / "bridge.mjs").string() + "\n" + token + "\nhttps://app.murmelvane.com/ai\n");

    // Node.js gone from the search path does not hide the running agent.
    fs::remove(scratch / "bin" / "node");
    EXPECT_EQ(call("shell_bridge_status"), R"({"nodeAvailable":false,"running":true})");
    EXPECT_EQ(call("shell_bridge_stop"), "null");
    EXPECT_TRUE(process_gone(pid));
    EXPECT_EQ(call("shell_bridge_status"), R"({"nodeAvailable":false,"running":false})");
    EXPECT_EQ(call("shell_bridge_stop"), "null");
}

TEST_F(BridgeCommands, TurnedOffByPolicyTheStartIsRefusedAndNoAgentStarts) {
    mvn::policy::Policies policies;
    policies.set(mvn::policy::PolicyId::disable_bridge, true);
    app->manage<mvn::policy::Policies>(policies);
    EXPECT_EQ(call("shell_bridge_start", {{"token", token}}), "error: 订阅桥已被所在组织的管理员停用");
    EXPECT_TRUE(dialogs.empty());
    EXPECT_FALSE(fs::exists(scratch / "data")) << "no agent script written";
    EXPECT_TRUE(agents().empty());
    EXPECT_EQ(call("shell_bridge_status"), R"({"nodeAvailable":true,"running":false})");
}

TEST_F(BridgeCommands, ATokenThatIsNoStringIsRefusedBeforeAnyStep) {
    for (const Json& args : {Json::object(), Json{{"token", 12345678}}, Json{{"token", nullptr}}}) {
        SCOPED_TRACE(args.dump());
        EXPECT_TRUE(call("shell_bridge_start", args).starts_with("error: ")) << call("shell_bridge_start", args);
    }
    EXPECT_EQ(call("shell_bridge_start", {{"token", "short"}}), "error: " + std::string(mvn::bridge::token_malformed_message));
    EXPECT_TRUE(dialogs.empty());
    EXPECT_FALSE(fs::exists(scratch / "data"));
}

// The dialog's nested loop lets the page send a second start; the channel answers it only after
// the first has finished, so it finds the new agent running and starts nothing.
TEST_F(BridgeCommands, ASecondStartDuringTheDialogWaitsAndFindsTheAgentRunning) {
    std::uint64_t second = 0;
    in_dialog = [&] {
        if (second == 0) second = page->send_invoke("shell_bridge_start", {{"token", token}});
        return true;
    };
    EXPECT_EQ(call("shell_bridge_start", {{"token", token}}), "null");
    const auto reply = page->reply(second);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok);
    EXPECT_EQ(dialogs.size(), 1u);
    ASSERT_TRUE(eventually([&] { return agents().size() == 1; }));
    EXPECT_FALSE(process_gone(agents()[0]));
}

TEST_F(BridgeCommands, CancelAnswersAlreadyCancelled) {
    in_dialog = [] { return false; };
    EXPECT_EQ(call("shell_bridge_start", {{"token", token}}), "error: " + std::string(mvn::bridge::cancelled_message));
    EXPECT_FALSE(fs::exists(scratch / "data"));
    EXPECT_TRUE(agents().empty());
}

TEST_F(BridgeCommands, WithoutAMainWindowThereIsNoAddress) {
    WindowOptions options;
    options.label = "other";
    options.url = "https://app.murmelvane.com/";
    ASSERT_TRUE(app->create_window(options));
    page->destroy();
    page = backend->window("other");
    EXPECT_EQ(call("shell_bridge_start", {{"token", token}}), "error: " + std::string(mvn::bridge::no_window_address_message));
}

// Quitting the shell ends the agent before the process ends.
TEST(BridgeExit, TheFinalExitEventStopsTheAgent) {
    TempDir scratch;
    ScopedEnv data_home("XDG_DATA_HOME", (scratch / "data").string());
    ScopedEnv reports_env("MVN_TEST_REPORTS", (scratch / "reports").string());
    ScopedEnv path("PATH", (scratch / "bin").string());
    fs::create_directories(scratch / "bin");
    fs::create_directories(scratch / "reports");
    write_file(scratch / "bin" / "node", stand_in_node, true);

    auto backend = std::make_shared<MemoryBackend>();
    std::vector<std::string> events;
    int pid = 0;
    AppBuilder builder;
    builder
        .setup([&](App& app) {
            app.manage<BridgeState>();
            WindowOptions options;
            options.label = "main";
            options.url = "http://127.0.0.1:3007/";
            EXPECT_TRUE(app.create_window(options));
            EXPECT_TRUE(mvn::bridge::launch_bridge(token, mvn::bridge::launch_services(app)));
            EXPECT_TRUE(eventually([&] {
                for (const auto& entry : fs::directory_iterator(scratch / "reports"))
                    if (entry.path().extension().empty()) pid = std::stoi(entry.path().filename().string());
                return pid != 0;
            }));
            app.exit(0);
            return Result<>{};
        })
        .on_run_event([&](App& app, RunEvent event) {
            if (event == RunEvent::exit) events.push_back("exit");
            mvn::bridge::stop_agent_on_exit(app, event);
        });
    auto built = builder.build(*assemble_context(context_data()), backend, {"murmelvane"});
    ASSERT_TRUE(built && built->app);
    ASSERT_TRUE(built->app->run());
    EXPECT_EQ(events, std::vector<std::string>{"exit"});
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(process_gone(pid));
}

}  // namespace
