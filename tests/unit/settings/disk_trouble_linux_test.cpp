// Saves on a disk that is full or read-only: each writer fails with the system's reason, the
// previous file stays as it was, no temporary is left behind, and once space is back the next
// save works. The folder is a small tmpfs of the test's own, which needs root (CI runs as root).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "features/bridge/launch.hpp"
#include "features/settings/shell_settings.hpp"
#include "features/window_state/keeper.hpp"
#include "features/window_state/window_state.hpp"
#include "support/scratch.hpp"
#include "util/replace_file.hpp"

namespace {

namespace fs = std::filesystem;
using mvn::window_state::WindowState;

class SmallDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
        dir_ = scratch_ / "disk";
        fs::create_directories(dir_);
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
        mounted_ = true;
    }
    // Runs when a test fails too: no mount outlives the test.
    void TearDown() override {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }

    // Every byte taken: a filler grown until the disk refuses, then files of one byte while
    // they still fit.
    void fill() {
        {
            std::ofstream filler(dir_ / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), block.size()) && filler.flush()) {}
        }
        for (int i = 0;; ++i) {
            std::ofstream crumb(dir_ / ("crumb" + std::to_string(i)), std::ios::binary);
            if (!(crumb << 'x') || !crumb.flush()) break;
        }
    }
    void free_space() {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const auto name = entry.path().filename().string();
            if (name == "filler" || name.starts_with("crumb")) fs::remove(entry.path());
        }
    }
    void read_only(bool on) {
        ASSERT_EQ(::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | (on ? MS_RDONLY : 0), "size=64k"), 0)
            << std::strerror(errno);
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    mvn::test::TempDir scratch_;
    fs::path dir_;
    bool mounted_ = false;
};

struct Writer {
    const char* name;
    const char* file;
    std::function<std::expected<void, std::string>(const fs::path&, int round)> save;
};

const Writer writers[] = {
    {"settings", "shell-settings.json",
     [](const fs::path& file, int round) { return mvn::settings::save_shell_settings(file, round % 2 == 0); }},
    {"window state", "window-state.json",
     [](const fs::path& file, int round) {
         return mvn::window_state::save_window_state(file, WindowState{std::nullopt, {800 + round, 600}, false, 1.0});
     }},
    {"agent script", "bridge.mjs",
     [](const fs::path& file, int round) {
         return mvn::util::replace_file(file, "// agent " + std::to_string(round) + "\n");
     }},
};

TEST_F(SmallDisk, AFullDiskLeavesEveryFileAsItWasAndTheNextSaveAfterSpaceIsBackWorks) {
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        const fs::path file = dir_ / writer.file;
        ASSERT_TRUE(writer.save(file, 0));
        const std::string before = mvn::test::read_file(file);
        fill();
        const std::size_t filled = entries();
        const auto failed = writer.save(file, 1);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "No space left on device (os error 28)");
        EXPECT_EQ(mvn::test::read_file(file), before);
        EXPECT_EQ(entries(), filled) << "a temporary was left behind";

        free_space();
        ASSERT_TRUE(writer.save(file, 1));
        EXPECT_NE(mvn::test::read_file(file), before);
        EXPECT_EQ(entries(), 1u);
        fs::remove(file);
    }
}

TEST_F(SmallDisk, AReadOnlyFolderLeavesEveryFileAsItWasAndTheNextSaveAfterItIsWritableWorks) {
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        const fs::path file = dir_ / writer.file;
        ASSERT_TRUE(writer.save(file, 0));
        const std::string before = mvn::test::read_file(file);
        read_only(true);
        const auto failed = writer.save(file, 1);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "Read-only file system (os error 30)");
        EXPECT_EQ(mvn::test::read_file(file), before);
        read_only(false);
        ASSERT_TRUE(writer.save(file, 1));
        EXPECT_NE(mvn::test::read_file(file), before);
        EXPECT_EQ(entries(), 1u);
        fs::remove(file);
    }
}

// A window moved about on a full disk: one line for the whole run of failed saves, the file as
// it was; the change is kept and written by the first save after space is back, silently.
TEST_F(SmallDisk, TheWindowKeeperReportsARunOfFailedSavesOnceAndWritesTheStateWhenSpaceIsBack) {
    using namespace std::chrono_literals;
    const fs::path file = dir_ / mvn::window_state::window_state_file_name;
    const WindowState start{mvn::webshell::PhysicalPosition{1, 1}, {800, 600}, false, 1.0};
    ASSERT_TRUE(mvn::window_state::save_window_state(file, start));
    const std::string before = mvn::test::read_file(file);
    auto now = std::chrono::steady_clock::time_point{} + 100s;
    mvn::window_state::WindowStateKeeper keeper(file, start, nullptr, [&] { return now; });
    fill();

    ::testing::internal::CaptureStderr();
    for (int x = 10; x < 60; x += 10) {
        now += 2s;
        keeper.placement_changed({{x, 50}, {1000, 700}, false});
    }
    keeper.flush();
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, "[shell] 窗口状态无法保存，原有文件保持不变：No space left on device (os error 28)\n");
    EXPECT_EQ(mvn::test::read_file(file), before);

    free_space();
    ::testing::internal::CaptureStderr();
    keeper.flush();  // the last place was never written: the exit writes it
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(mvn::window_state::load_window_state(file)->position->x, 50);

    // A new run of failures gets its line again.
    fill();
    ::testing::internal::CaptureStderr();
    now += 2s;
    keeper.placement_changed({{70, 50}, {1000, 700}, false});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[shell] 窗口状态无法保存，原有文件保持不变：No space left on device (os error 28)\n");
}

// The agent's script of an earlier run stays whole when the new one cannot be written, and
// launches that keep failing on the full disk say so once.
TEST_F(SmallDisk, ALaunchOnAFullDiskKeepsTheAgentScriptAndSaysSoOnce) {
    mvn::bridge::BridgeState state;
    // Larger than the page the earlier script frees: written in place, it would be cut short.
    const std::string script = "// the agent of this version " + std::string(3 * 4096, 'x') + "\n";
    mvn::bridge::LaunchServices services{
        .state = state,
        .node_available = [] { return true; },
        .main_window_url = [] { return std::optional<std::string>("http://127.0.0.1:3007/"); },
        .confirm = [](std::string_view, std::string_view) { return true; },
        .app_data_dir = [this] { return std::expected<fs::path, std::string>(dir_); },
        .start_process = [](const mvn::os::ProcessLaunch&) -> std::expected<std::unique_ptr<mvn::os::Process>, std::string> {
            ADD_FAILURE() << "no agent starts without its script";
            return std::unexpected("not started");
        },
        .agent_script = {reinterpret_cast<const std::uint8_t*>(script.data()), script.size()},
        .extra_env = {},
    };
    const fs::path file = dir_ / mvn::bridge::agent_script_name;
    { std::ofstream(file) << "// the agent of the earlier version\n"; }
    fill();

    ::testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto launched = mvn::bridge::launch_bridge("token-0123456789", services);
        ASSERT_FALSE(launched);
        EXPECT_EQ(launched.error(), "No space left on device (os error 28)");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[shell] 订阅桥脚本无法保存，原有文件保持不变：No space left on device (os error 28)\n");
    EXPECT_EQ(mvn::test::read_file(file), "// the agent of the earlier version\n");
}

}  // namespace
