// The update task end to end in process: a real server, real signatures, the diagnostic lines.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "features/updater/update_task.hpp"
#include "features/updater/updater.hpp"
#include "updater/signing.hpp"
#include "updater/test_server.hpp"
#include "util/diagnostic.hpp"

namespace {

using namespace mvn::updater;
using mvn::test::bytes_of;
using mvn::test::SigningKey;
using mvn::test::TestServer;

const SigningKey& key() {
    static const SigningKey k;
    return k;
}

class UpdateTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_.args = {"--autostart"};
        host_.executable_path = [] { return std::filesystem::path("/opt/murmelvane/murmelvane"); };
        host_.pre_exit_cleanup = [this] { events_.push_back("pre-exit"); };
        host_.exit_process = [this](int code) { events_.push_back("exit " + std::to_string(code)); };
        host_.diagnostic = [this](std::string_view line) { lines_.emplace_back(line); };
    }

    std::string plugins(const std::vector<std::string>& endpoints) const {
        return nlohmann::json{{"updater",
                               {{"endpoints", endpoints},
                                {"pubkey", key().pubkey()},
                                {"dangerousInsecureTransportProtocol", true}}}}
            .dump();
    }
    // Serves a manifest offering 0.2.0 for this platform, with the package and its signature.
    void offer(const std::vector<std::uint8_t>& package, const std::string& signature) {
        server_.answer("/p", {200, std::string(package.begin(), package.end())});
        server_.answer("/latest.json", {200, nlohmann::json{{"version", "0.2.0"},
                                                            {"url", server_.url("/p")},
                                                            {"signature", signature}}
                                                 .dump()});
    }
    UpdateOutcome run() { return run_update_task(host_, plugins({server_.url("/latest.json")}), "0.1.0"); }
    bool tmp_is_empty() const { return tmp_.is_empty(); }

    mvn::test::TempDirOverride tmp_;
    TestServer server_;
    UpdateHost host_;
    std::vector<std::string> events_;
    std::vector<std::string> lines_;
};

TEST_F(UpdateTaskTest, SaysNothingWhenThereIsNoUpdate) {
    server_.answer("/latest.json", {204, ""});
    EXPECT_EQ(run(), UpdateOutcome::no_update);
    const auto package = bytes_of("MZ same version");
    server_.answer("/latest.json", {200, nlohmann::json{{"version", "0.1.0"}, {"url", server_.url("/p")},
                                                        {"signature", key().sign(package)}}
                                             .dump()});
    EXPECT_EQ(run(), UpdateOutcome::no_update);
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(server_.requests().size(), 2u);  // nothing downloaded
}

TEST_F(UpdateTaskTest, APerMachineInstallationNeverAsksAndSaysSoOnce) {
    const auto package = bytes_of("MZ the new version's installer");
    offer(package, key().sign(package));
    host_.program_files = [] { return std::vector<std::filesystem::path>{"/opt"}; };
    EXPECT_EQ(run(), UpdateOutcome::per_machine);
    EXPECT_EQ(lines_, std::vector<std::string>{mvn::util::diagnostic_line(
                          "自动更新已关闭（本机所有用户的安装，版本由管理员更新）：/opt/murmelvane/murmelvane")});
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(events_.empty());

    // Installed for this user only: the same offer is downloaded and handed over.
    lines_.clear();
    host_.program_files = [] { return std::vector<std::filesystem::path>{"/usr"}; };
    EXPECT_NE(run(), UpdateOutcome::per_machine);
    EXPECT_FALSE(server_.requests().empty());
}

TEST_F(UpdateTaskTest, ThePolicyTurnsTheCheckOffOrSendsItToTheMirror) {
    const auto package = bytes_of("MZ the new version's installer");
    offer(package, key().sign(package));
    host_.turned_off_by_policy = true;
    EXPECT_EQ(run(), UpdateOutcome::turned_off);
    EXPECT_EQ(lines_, std::vector<std::string>{mvn::util::diagnostic_line("自动更新已被所在组织的策略关闭：DisableAutoUpdate")});
    EXPECT_TRUE(server_.requests().empty());

    // The mirror replaces the configured endpoints; its package must still carry the built-in
    // key's signature.
    host_.turned_off_by_policy = false;
    const SigningKey other;
    server_.answer("/0.1.0/mirror.json", {200, nlohmann::json{{"version", "0.2.0"},
                                                        {"url", server_.url("/p")},
                                                        {"signature", other.sign(package)}}
                                             .dump()});
    host_.policy_manifest_url = server_.url("/{{current_version}}/mirror.json");
    lines_.clear();
    EXPECT_EQ(run_update_task(host_, plugins({TestServer::unreachable_url("/latest.json")}), "0.1.0"),
              UpdateOutcome::install_failed);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("signature"), std::string::npos) << lines_[0];
    ASSERT_FALSE(server_.requests().empty());
    EXPECT_EQ(server_.requests().front().path, "/0.1.0/mirror.json");
    EXPECT_TRUE(events_.empty());
}

// The organisation's proxy carries the check: the request for a host that does not resolve
// reaches the proxy (here the test's server, which records the absolute target).
TEST_F(UpdateTaskTest, ThePolicysProxyCarriesTheCheck) {
    host_.proxy = server_.url("");
    EXPECT_EQ(run_update_task(host_, plugins({"http://mirror.invalid/latest.json"}), "0.1.0"), UpdateOutcome::check_failed);
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].path, "http://mirror.invalid/latest.json");
    // Hosts on the bypass list are reached directly: nothing more reaches the proxy.
    host_.no_proxy = "mirror.invalid";
    EXPECT_EQ(run_update_task(host_, plugins({"http://mirror.invalid/latest.json"}), "0.1.0"), UpdateOutcome::check_failed);
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(UpdateTaskTest, LogsOneLinePerFailure) {
    struct Case {
        std::string plugins;
        UpdateOutcome outcome;
        std::string_view stage;
    };
    const Case cases[] = {
        {plugins({}), UpdateOutcome::updater_unavailable, "更新器初始化失败："},
        {R"({"updater":{"endpoints":["https://a.example/x"]}})", UpdateOutcome::updater_unavailable,
         "更新器初始化失败："},
        {plugins({TestServer::unreachable_url("/latest.json")}), UpdateOutcome::check_failed,
         "更新检查失败（可忽略）："},
        {plugins({server_.url("/missing.json")}), UpdateOutcome::check_failed, "更新检查失败（可忽略）："},
    };
    for (const auto& c : cases) {
        lines_.clear();
        EXPECT_EQ(run_update_task(host_, c.plugins, "0.1.0"), c.outcome) << c.plugins;
        ASSERT_EQ(lines_.size(), 1u) << c.plugins;
        const std::string prefix = mvn::util::diagnostic_line(c.stage);
        EXPECT_TRUE(lines_[0].starts_with(prefix)) << lines_[0];
        EXPECT_GT(lines_[0].size(), prefix.size()) << "the error text follows the prefix";
        EXPECT_EQ(lines_[0].find('\n'), std::string::npos);
    }
    lines_.clear();
    host_.executable_path = [] { return std::expected<std::filesystem::path, std::string>(std::unexpect, "no /proc"); };
    EXPECT_EQ(run(), UpdateOutcome::updater_unavailable);
    EXPECT_EQ(lines_.size(), 1u);
    EXPECT_TRUE(events_.empty());
}

TEST_F(UpdateTaskTest, NeverWritesOrStartsAnUnverifiedPackage) {
    const auto package = bytes_of("MZ the new version's installer");
    auto changed = package;
    changed[5] ^= 1;  // not back(): GCC 12 at -O3 falsely sees an empty vector there
    const SigningKey other;
    const std::pair<std::vector<std::uint8_t>, std::string> offers[] = {
        {changed, key().sign(package)},                  // changed after signing
        {package, other.sign(package)},                  // another key
        {package, key().sign(package).substr(8)},        // undecodable
        {package, "bm90IGEgc2lnbmF0dXJl"},               // "not a signature"
    };
    for (const auto& [served, signature] : offers) {
        lines_.clear();
        offer(served, signature);
        EXPECT_EQ(run(), UpdateOutcome::install_failed);
        ASSERT_EQ(lines_.size(), 1u);
        EXPECT_TRUE(lines_[0].starts_with(mvn::util::diagnostic_line("更新下载/安装失败（下次启动再试）："))) << lines_[0];
        EXPECT_TRUE(tmp_is_empty());
    }
    server_.answer("/p", {404, "gone"});
    lines_.clear();
    EXPECT_EQ(run(), UpdateOutcome::install_failed);
    EXPECT_NE(lines_.at(0).find("404"), std::string::npos) << lines_[0];
    EXPECT_TRUE(events_.empty());
}

TEST_F(UpdateTaskTest, AValidPackageReachesTheInstallerStartWhichLinuxCannotDo) {
    for (bool legacy : {false, true}) {
        lines_.clear();
        const auto package = bytes_of("MZ the new version's installer");
        offer(package, key().sign(package, legacy));
        EXPECT_EQ(run(), UpdateOutcome::install_failed);
        ASSERT_EQ(lines_.size(), 1u);
        EXPECT_TRUE(lines_[0].starts_with(mvn::util::diagnostic_line("更新下载/安装失败（下次启动再试）："))) << lines_[0];
        EXPECT_NE(lines_[0].find("cannot be started"), std::string::npos) << lines_[0];
        EXPECT_TRUE(tmp_is_empty()) << "the prepared installer is removed again";
        EXPECT_TRUE(events_.empty()) << "the shell runs on";
    }
}

// The hand-over itself, with a launcher that records instead of starting anything. An installer
// that cannot be started leaves the shell running: its windows stay, the process goes on.
TEST_F(UpdateTaskTest, HandsOverToTheInstallerAndEndsTheProcessOnlyOnceItStarted) {
    UpdaterSettings settings;
    settings.endpoints = {"https://app.murmelvane.com/desktop/latest.json"};
    settings.pubkey = key().pubkey();
    auto updater = build_updater(settings, "0.1.0", host_);
    ASSERT_TRUE(updater);
    for (bool start_fails : {false, true}) {
        SCOPED_TRACE(start_fails ? "the start fails" : "the installer starts");
        events_.clear();
        std::optional<InstallerCommand> started;
        std::string installer_text;
        updater->launcher = {[] { return std::expected<void, std::string>(); },
                             [&](const InstallerCommand& command) -> std::expected<void, std::string> {
                                 events_.push_back("open");
                                 started = command;
                                 installer_text = mvn::test::read_text(command.program);
                                 if (start_fails) return std::unexpected("the user declined");
                                 return {};
                             }};
        const auto package = bytes_of("MZ the new version's installer");
        const auto installed = install(*updater, package);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->parameters, "/P /R /UPDATE /ARGS --autostart /D=/opt/murmelvane");
        EXPECT_EQ(installer_text, "MZ the new version's installer");
        EXPECT_EQ(started->program.parent_path().parent_path(), tmp_.path());
        if (start_fails) {
            ASSERT_FALSE(installed);
            EXPECT_EQ(installed.error(), "the installer could not be started: the user declined");
            EXPECT_EQ(events_, (std::vector<std::string>{"open"}));
            EXPECT_FALSE(std::filesystem::exists(started->program.parent_path()))
                << "the prepared installer is removed again";
        } else {
            ASSERT_TRUE(installed);
            EXPECT_EQ(events_, (std::vector<std::string>{"open", "pre-exit", "exit 0"}));
        }
    }
}

}  // namespace

namespace {

// The task's thread belongs to the process: the shell's end asks it to stop and waits for it.
// One still in a step is reported as running (the caller then ends the process without its
// static destructors); one asked to stop while it waited for the start takes no further step.
TEST(UpdateTaskThread, IsAskedToStopAndWaitedForAtTheEnd) {
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false, released = false;
    std::atomic<int> steps{0};
    mvn::updater::UpdateHost host;
    host.executable_path = [&]() -> std::expected<std::filesystem::path, std::string> {
        ++steps;
        return std::filesystem::path("/opt/murmelvane/murmelvane");
    };
    host.exit_process = [&](int) { ++steps; };
    host.diagnostic = [&](std::string_view) { ++steps; };
    host.wait_for_start = [&] {
        std::unique_lock lock(mutex);
        waiting = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    mvn::updater::start_update_task(host);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting; });
    }
    EXPECT_FALSE(mvn::updater::end_update_task(std::chrono::milliseconds(20))) << "it is still in a step";
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(mvn::updater::end_update_task(std::chrono::minutes(1)));
    EXPECT_EQ(steps.load(), 0) << "nothing after the stop";
    EXPECT_TRUE(mvn::updater::end_update_task(std::chrono::milliseconds(0))) << "ended is ended";
}

}  // namespace
