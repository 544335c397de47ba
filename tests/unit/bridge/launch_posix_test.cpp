// The launch with real processes: `node` from the search path runs a small stand-in agent that
// reports its arguments and environment to a file of the test and writes to both streams.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/bridge/launch.hpp"
#include "features/bridge/node_available.hpp"
#include "support/scratch.hpp"

namespace {

using namespace mvn::bridge;
using mvn::test::eventually;
using mvn::test::read_file;
using mvn::test::ScopedEnv;
using mvn::test::TempDir;
using mvn::test::write_file;
namespace fs = std::filesystem;

constexpr std::string_view token = "mvn_tok.EN-0123456789abcdefXYZ";

// The stand-in agent, with CRLF line ends like the real one. It reports to
// $MVN_TEST_REPORTS/<pid>.json, writes six lines alternating between its two streams, then
// either stays for a while (as the real agent does while it polls) or exits.
std::string agent_source(const std::string& ending) {
    const std::string lines[] = {
        "import fs from 'node:fs';",
        "const report = {",
        "  argv: process.argv.slice(1), token: process.env.MVN_TOKEN, base: process.env.MVN_AI_BASE,",
        "  kept: process.env.MVN_TEST_KEPT, proxy: process.env.https_proxy ?? null, stdin: fs.readlinkSync('/proc/self/fd/0'), cwd: process.cwd(),",
        "};",
        "const file = `${process.env.MVN_TEST_REPORTS}/${process.pid}.json`;",
        "fs.writeFileSync(file + '.tmp', JSON.stringify(report));",
        "for (let i = 1; i <= 6; i++) fs.writeSync(i % 2 ? 1 : 2, `line ${i} ${i % 2 ? 'out' : 'err'}\\n`);",
        "fs.renameSync(file + '.tmp', file);",
        ending,
    };
    std::string source;
    for (const auto& line : lines) source += line + "\r\n";
    return source;
}
const std::string lingering_agent = agent_source("setTimeout(() => {}, 120000);");
const std::string exiting_agent = agent_source("process.exit(2);");

bool process_gone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Gone, or an orphan's zombie that only the system's reaper can remove.
bool process_ended(int pid) {
    if (process_gone(pid)) return true;
    const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto after_name = stat.rfind(')');
    return after_name != std::string::npos && stat.compare(after_name, 3, ") Z") == 0;
}

class Launch : public ::testing::Test {
protected:
    TempDir scratch;
    fs::path data_dir = scratch / "data" / "com.murmelvane.desktop";
    fs::path reports = scratch / "reports";
    ScopedEnv reports_env{"MVN_TEST_REPORTS", reports.string()};
    ScopedEnv kept_env{"MVN_TEST_KEPT", "kept"};
    ScopedEnv stale_token{"MVN_TOKEN", "stale-token-of-the-parent"};
    BridgeState state;

    std::string script = lingering_agent;
    std::optional<std::string> window_url = "http://127.0.0.1:3007/o/chat?tab=1#x";
    bool answer = true;
    int node_checks = 0;
    std::vector<std::pair<std::string, std::string>> dialogs;
    std::function<void()> while_asking;  // runs inside the dialog, before the answer

    LaunchServices services{
        .state = state,
        .node_available = [this] { return ++node_checks, node_available(); },
        .main_window_url = [this] { return window_url; },
        .confirm =
            [this](std::string_view title, std::string_view message) {
                dialogs.emplace_back(title, message);
                if (while_asking) std::exchange(while_asking, {})();
                return answer;
            },
        .app_data_dir = [this] { return std::expected<fs::path, std::string>(data_dir); },
        .start_process = mvn::os::start_process,
        .agent_script = {},
        .extra_env = {},
    };

    void SetUp() override { fs::create_directories(reports); }
    void TearDown() override { bridge_stop(state); }

    // What the page would hear: "null" or the message.
    std::string launch(std::string_view with_token = token) {
        services.agent_script = {reinterpret_cast<const std::uint8_t*>(script.data()), script.size()};
        const auto outcome = launch_bridge(with_token, services);
        return outcome ? "null" : outcome.error();
    }

    // The reports of every agent started so far, once `count` of them have written theirs.
    std::vector<nlohmann::json> agent_reports(std::size_t count) {
        std::vector<nlohmann::json> found;
        EXPECT_TRUE(eventually([&] {
            found.clear();
            for (const auto& entry : fs::directory_iterator(reports)) {
                if (entry.path().extension() != ".json") continue;
                auto report = nlohmann::json::parse(read_file(entry.path()));
                report["pid"] = std::stoi(entry.path().stem().string());
                found.push_back(report);
            }
            return found.size() >= count;
        }));
        return found;
    }
};

TEST_F(Launch, StartsNodeOnTheWrittenScriptWithTheTokenTheBaseAndOneLogForBothStreams) {
    services.extra_env = {{"https_proxy", "http://proxy.corp.example:3128"}};  // the organisation's proxy
    ASSERT_EQ(launch(), "null");
    const auto report = agent_reports(1).at(0);

    const auto script_path = data_dir / "bridge.mjs";
    EXPECT_EQ(read_file(script_path), lingering_agent);  // byte for byte, CRLF line ends kept
    EXPECT_EQ(report["argv"], nlohmann::json::array({script_path.string()}));
    EXPECT_EQ(report["token"], token);
    EXPECT_EQ(report["base"], "http://127.0.0.1:3007/ai");
    EXPECT_EQ(report["kept"], "kept");
    EXPECT_EQ(report["proxy"], "http://proxy.corp.example:3128");
    EXPECT_EQ(report["stdin"], "/dev/null");
    EXPECT_EQ(report["cwd"], data_dir.string()) << "not the shell's own current folder";
    EXPECT_EQ(read_file(data_dir / "bridge.log"), "line 1 out\nline 2 err\nline 3 out\nline 4 err\nline 5 out\nline 6 err\n");

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].first, "启动订阅桥");
    EXPECT_EQ(dialogs[0].second,
              "订阅桥将在本机运行，用你已登录的 AI 订阅 CLI（Claude Code 等）为当前登录账号的工作室出算力。\n\n"
              "订阅凭据不离开本机；额度与可用性以各模型厂商政策为准。\n确定启动吗？");

    // The token lives only in the agent's environment: no file of the shell holds it.
    for (const auto& entry : fs::recursive_directory_iterator(scratch / "data"))
        if (entry.is_regular_file()) {
            EXPECT_EQ(read_file(entry.path()).find(token), std::string::npos) << entry.path();
        }

    const int pid = report["pid"];
    EXPECT_TRUE(bridge_running(state));
    bridge_stop(state);
    EXPECT_TRUE(process_gone(pid));
    EXPECT_FALSE(bridge_running(state));
    bridge_stop(state);  // a second stop finds nothing to do
}

// What the agent starts (an AI tool, a probe that hangs) ends with it when the shell stops it.
TEST_F(Launch, StoppingTheAgentEndsWhatItStarted) {
    script = agent_source(
        "const { spawn } = await import('node:child_process');\r\n"
        "const helper = spawn('sleep', ['600'], { stdio: 'ignore' });\r\n"
        "fs.writeFileSync(`${file}.helper`, String(helper.pid));\r\n"
        "setTimeout(() => {}, 120000);");
    ASSERT_EQ(launch(), "null");
    const auto report = agent_reports(1).at(0);
    const auto helper_file = reports / (std::to_string(report["pid"].get<int>()) + ".json.helper");
    ASSERT_TRUE(eventually([&] { return fs::exists(helper_file) && !read_file(helper_file).empty(); }));
    const int helper = std::stoi(read_file(helper_file));
    EXPECT_FALSE(process_ended(helper));

    bridge_stop(state);
    EXPECT_TRUE(process_gone(report["pid"].get<int>()));
    EXPECT_TRUE(eventually([&] { return process_ended(helper); }));
}

TEST_F(Launch, AnAgentThatEndsByItselfIsSeenAsStoppedAndASecondLaunchStartsAfresh) {
    script = exiting_agent + "// padding that makes the first script longer than the second\r\n";
    ASSERT_EQ(launch(), "null");
    agent_reports(1);
    EXPECT_TRUE(eventually([&] { return !bridge_running(state); }));
    EXPECT_FALSE(read_file(data_dir / "bridge.log").empty());

    // Mark the old log so that a truncation shows even before the new agent writes.
    write_file(data_dir / "bridge.log", "old run\n");
    script = exiting_agent;
    ASSERT_EQ(launch(), "null");
    EXPECT_EQ(read_file(data_dir / "bridge.mjs"), exiting_agent);
    EXPECT_EQ(read_file(data_dir / "bridge.log").find("old run"), std::string::npos);
    agent_reports(2);
    EXPECT_TRUE(eventually([&] { return !bridge_running(state); }));
    EXPECT_EQ(read_file(data_dir / "bridge.log"), "line 1 out\nline 2 err\nline 3 out\nline 4 err\nline 5 out\nline 6 err\n");
    EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(Launch, WhileAnAgentRunsAWellFormedTokenChangesNothingAndABadOneIsStillRefused) {
    ASSERT_EQ(launch(), "null");
    const int pid = agent_reports(1).at(0)["pid"];
    write_file(data_dir / "bridge.mjs", "marker");
    const auto log = read_file(data_dir / "bridge.log");
    node_checks = 0;

    EXPECT_EQ(launch("another-token-entirely"), "null");
    EXPECT_EQ(launch("bad token"), token_malformed_message);
    EXPECT_EQ(launch(""), token_malformed_message);
    EXPECT_EQ(node_checks, 0);
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(read_file(data_dir / "bridge.mjs"), "marker");
    EXPECT_EQ(read_file(data_dir / "bridge.log"), log);
    const auto all = agent_reports(1);
    EXPECT_EQ(all.size(), 1u);
    EXPECT_EQ(all.at(0)["token"], token);
    EXPECT_FALSE(process_gone(pid));
}

TEST_F(Launch, TokenShape) {
    struct Case {
        std::string token;
        bool well_formed;
    };
    const Case cases[] = {
        {std::string(7, 'a'), false},
        {std::string(8, 'a'), true},
        {std::string(512, 'Z'), true},
        {std::string(513, 'Z'), false},
        {"", false},
        {"abc+defgh", false},
        {"abc/defgh", false},
        {"abcdefgh=", false},
        {"abcd efgh", false},
        {"abcdefgh\n", false},
        {std::string("abcd\0efgh", 9), false},
        {"abcdéfgh", false},
        {"令牌令牌令牌令牌", false},
        {"-._-._-.", true},
        {"AZaz09-._", true},
    };
    services.node_available = [] { return false; };  // a well-formed token stops at the next step
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(launch(c.token),
                  c.well_formed ? no_node_message : token_malformed_message);
    }
    EXPECT_TRUE(dialogs.empty());
}

// Every refusal up to the dialog comes before anything is written.
TEST_F(Launch, RefusalsAndCancelLeaveTheDiskUntouched) {
    struct Case {
        const char* name;
        bool node;
        std::optional<std::string> window_url;
        bool answer;
        std::string_view message;
        bool asked;
    };
    const Case cases[] = {
        {"no node", false, "https://app.murmelvane.com/", true, no_node_message, false},
        {"no window", true, std::nullopt, true, no_window_address_message, false},
        {"unreadable address", true, "", true, no_window_address_message, false},
        {"file page", true, "file:///index.html", true, not_http_message, false},
        {"internal page", true, "about:blank", true, not_http_message, false},
        {"cancel", true, "https://app.murmelvane.com/", false, cancelled_message, true},
    };
    for (bool files_exist : {false, true}) {
        if (files_exist) {
            fs::create_directories(data_dir);
            write_file(data_dir / "bridge.mjs", "previous script");
            write_file(data_dir / "bridge.log", "previous log");
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            dialogs.clear();
            services.node_available = [&c] { return c.node; };
            window_url = c.window_url;
            answer = c.answer;
            EXPECT_EQ(launch(), c.message);
            EXPECT_EQ(dialogs.size(), c.asked ? 1u : 0u);
            EXPECT_EQ(fs::exists(data_dir), files_exist);
            if (files_exist) {
                EXPECT_EQ(read_file(data_dir / "bridge.mjs"), "previous script");
                EXPECT_EQ(read_file(data_dir / "bridge.log"), "previous log");
            }
        }
    }
    EXPECT_FALSE(bridge_running(state));
}

TEST_F(Launch, FailuresOnDiskAndAtStartCarryTheSystemErrorText) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"no data dir",
         [&] {
             services.app_data_dir = [] { return std::expected<fs::path, std::string>(std::unexpected("unknown path")); };
         },
         "unknown path"},
        {"data dir is a file",
         [&] {
             fs::create_directories(data_dir.parent_path());
             write_file(data_dir, "a file");
         },
         "Not a directory (os error 20)"},
        {"script is a directory", [&] { fs::create_directories(data_dir / "bridge.mjs"); }, "Is a directory (os error 21)"},
        {"log is a directory", [&] { fs::create_directories(data_dir / "bridge.log"); }, "Is a directory (os error 21)"},
        {"node gone after the check",
         [&] {
             services.node_available = [] { return true; };
             setenv("PATH", (scratch / "empty").c_str(), 1);
         },
         std::string(start_failed_prefix) + "No such file or directory (os error 2)"},
    };
    const std::string path = getenv("PATH");
    const auto defaults = services;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch / "data");
        services.app_data_dir = defaults.app_data_dir;
        services.node_available = defaults.node_available;
        c.arrange();
        EXPECT_EQ(launch(), c.message);
        setenv("PATH", path.c_str(), 1);
        EXPECT_FALSE(bridge_running(state));
    }
}

// When the slot's lock has turned unusable the new agent cannot be held, so it is ended at once.
TEST_F(Launch, AnUnusableLockEndsTheNewAgent) {
    // Hand the agent over only once it has reported, so that its pid is known.
    services.start_process = [this](const mvn::os::ProcessLaunch& launch) {
        auto agent = mvn::os::start_process(launch);
        agent_reports(1);
        return agent;
    };
    EXPECT_THROW((void)state.agent.with([](AgentSlot&) -> void { throw std::runtime_error("holder failed"); }),
                 std::runtime_error);
    EXPECT_EQ(launch(), lock_unusable_message);
    const int pid = agent_reports(1).at(0)["pid"];
    EXPECT_TRUE(process_gone(pid));
}

// A launch that starts while another waits for the user (only a nested event loop could allow
// that) must not leave either agent running unheld: the later store wins, the other is ended.
TEST_F(Launch, OverlappingLaunchesLeaveOnlyTheHeldAgentRunning) {
    while_asking = [&] {
        ASSERT_EQ(launch(), "null");
        agent_reports(1);
    };
    ASSERT_EQ(launch(), "null");
    const auto all = agent_reports(2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(std::ranges::count_if(all, [](const auto& r) { return process_gone(r["pid"].template get<int>()); }), 1);
    EXPECT_TRUE(bridge_running(state));
    bridge_stop(state);
    for (const auto& r : all) EXPECT_TRUE(process_gone(r["pid"].get<int>()));
}

}  // namespace
