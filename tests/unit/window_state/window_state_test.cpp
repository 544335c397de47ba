// The window-state file, where the window starts from it, the zoom steps, and how often the
// keeper writes while the user moves the window.
#include "features/window_state/window_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "features/window_state/keeper.hpp"
#include "features/window_state/zoom.hpp"

namespace fs = std::filesystem;
using namespace mvn::window_state;
using mvn::webshell::MonitorInfo;
using mvn::webshell::PhysicalPosition;
using mvn::webshell::PhysicalSize;
using mvn::webshell::ShellKey;
using mvn::webshell::WindowPlacement;

namespace {

// Gives each test its own empty directory under the system temp directory, named with a random
// number, and deletes it with all its contents afterwards.
class StateDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("mvn-window-state-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path file() const { return dir_ / window_state_file_name; }
    // Lists names directly in the directory, so a test can see whether anything besides the
    // expected entries, such as a temporary file, was left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
        return found;
    }
    fs::path dir_;
};

const PhysicalSize default_size{1280, 800};
const std::vector<MonitorInfo> one_screen{{"A", {0, 0}, {1920, 1080}, 1.0}};
// Screen B sits right of A, starting at x 1920. A window saved at x 2000 therefore lies on B, and
// falls off-screen when only A is given.
const std::vector<MonitorInfo> two_screens{{"A", {0, 0}, {1920, 1080}, 1.0}, {"B", {1920, 0}, {1280, 1024}, 1.0}};

TEST_F(StateDir, TheFileReadsBackOrAsNoFileAndStartsTheWindowThere) {
    const WindowState good{PhysicalPosition{2000, 100}, {1100, 700}, false, 1.25};
    struct Case {
        const char* what;
        std::optional<std::string> file;  // none: no file
        std::vector<MonitorInfo> monitors;
        WindowState start;
    };
    // What start_state is expected to give when nothing usable was saved: no position, the default
    // size, not maximized, zoom 1.0.
    const WindowState centred{std::nullopt, default_size, false, 1.0};
    // The off-screen and sliver cases drop position and size but keep the saved zoom. At x 1900
    // and width 800, only 20 of 800 pixels are on a 1920-wide screen. Every damaged file gives the
    // same start as no file.
    const Case cases[] = {
        {"missing", std::nullopt, two_screens, centred},
        {"good, on the second screen", window_state_json(good), two_screens, good},
        {"good without a position", R"({"width":1000,"height":700,"maximized":true,"zoom":0.9})", one_screen,
         {std::nullopt, {1000, 700}, true, 0.9}},
        {"off-screen: the second screen was unplugged", window_state_json(good), one_screen,
         {std::nullopt, default_size, false, 1.25}},
        {"only a sliver on the screen", R"({"x":1900,"y":10,"width":800,"height":600,"maximized":false,"zoom":1})",
         one_screen, {std::nullopt, default_size, false, 1.0}},
        {"damaged: cut short", R"({"x":10,"y":10,"width":800,)", one_screen, centred},
        {"damaged: not JSON", "\x01\x02garbage", one_screen, centred},
        {"damaged: an array", "[1,2,3]", one_screen, centred},
        {"damaged: x without y", R"({"x":10,"width":800,"height":600,"maximized":false,"zoom":1})", one_screen, centred},
        {"damaged: a string size", R"({"x":1,"y":1,"width":"800","height":600,"maximized":false,"zoom":1})", one_screen, centred},
        {"damaged: no size", R"({"x":1,"y":1,"maximized":false,"zoom":1})", one_screen, centred},
        {"damaged: a zero size", R"({"width":0,"height":600,"maximized":false,"zoom":1})", one_screen, centred},
        {"damaged: zoom out of range", R"({"width":800,"height":600,"maximized":false,"zoom":5})", one_screen, centred},
        {"damaged: maximized not a boolean", R"({"width":800,"height":600,"maximized":1,"zoom":1})", one_screen, centred},
        {"damaged: a NUL", std::string(R"({"width":800,"height":600,"maximized":false,"zoom":1})") + '\0', one_screen, centred},
    };
    // The file is removed before each case so no case leaks into the next. It is written in binary
    // so the control bytes and the trailing NUL reach disk unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file());
        if (c.file) std::ofstream(file(), std::ios::binary) << *c.file;
        EXPECT_EQ(start_state(load_window_state(file()), c.monitors, default_size), c.start);
    }
    // Without a monitor list the saved place is trusted.
    EXPECT_EQ(start_state(good, std::nullopt, default_size), good);
}

// The first save goes into a directory that does not exist yet. The two later saves check that the
// second write fully replaces the first, and the sorted listing must hold only that directory and
// the state file.
TEST_F(StateDir, ASaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    const WindowState first{PhysicalPosition{-50, 20}, {960, 640}, true, 0.5};
    const WindowState second{std::nullopt, {1280, 800}, false, 2.0};
    ASSERT_TRUE(save_window_state(dir_ / "new" / window_state_file_name, first));  // the directory is made
    EXPECT_EQ(load_window_state(dir_ / "new" / window_state_file_name), first);
    ASSERT_TRUE(save_window_state(file(), first));
    ASSERT_TRUE(save_window_state(file(), second));
    EXPECT_EQ(load_window_state(file()), second);
    auto found = names();
    std::ranges::sort(found);
    EXPECT_EQ(found, (std::vector<std::string>{"new", window_state_file_name}));
}

TEST(Zoom, StepsBetweenHalfAndDoubleAndBackToOne) {
    struct Case {
        double from;
        ShellKey key;
        double to;
    };
    // Between steps a key moves to the neighbouring step in its direction, so 1.3 gives 1.5 or
    // 1.25. 0.666 counts as the 0.67 step, the ends 0.5 and 2.0 stay put, reset gives 1.0, and
    // reload leaves the value alone.
    const Case cases[] = {
        {1.0, ShellKey::zoom_in, 1.1},   {1.0, ShellKey::zoom_out, 0.9},  {0.67, ShellKey::zoom_out, 0.5},
        {0.5, ShellKey::zoom_out, 0.5},  {2.0, ShellKey::zoom_in, 2.0},   {1.75, ShellKey::zoom_in, 2.0},
        {1.3, ShellKey::zoom_in, 1.5},   {1.3, ShellKey::zoom_out, 1.25}, {0.666, ShellKey::zoom_in, 0.75},
        {1.5, ShellKey::zoom_reset, 1.0}, {1.5, ShellKey::reload, 1.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(next_zoom(c.from, c.key), c.to) << c.from;
}

// The engine's own Ctrl+wheel steps (Chromium's presets, 2/3 among them) and range (25 % to
// 500 %) become the shell's.
TEST(Zoom, TheEnginesOwnZoomLandsOnTheShellsSteps) {
    struct Case {
        double shown, engine, want;
    } cases[] = {
        {1.0, 1.1, 1.1},   {0.75, 2.0 / 3, 0.67}, {2.0, 2.5, 2.0},  {1.0, 3.0, 2.0},  {0.5, 1.0 / 3, 0.5},
        {1.0, 0.25, 0.5},  {1.1, 1.2, 1.25},      {1.1, 1.05, 1.0}, {1.3, 1.4, 1.5},  {1.3, 1.28, 1.25},
        {0.67, 2.0 / 3, 0.5}, {1.0, 1.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(engine_zoom_step(c.shown, c.engine), c.want) << c.shown << " -> " << c.engine;
}

TEST_F(StateDir, TheKeeperWritesAtMostOnceASecondWhileMovingAndTheLastPlaceAtTheEnd) {
    using namespace std::chrono_literals;
    // The clock starts 100 s past the epoch and moves only when the test adds to now. Timers are
    // recorded rather than run, so the test decides when each delayed write happens.
    auto now = std::chrono::steady_clock::time_point{} + 100s;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    WindowStateKeeper keeper(
        file(), WindowState{std::nullopt, default_size, false, 1.0},
        [&](std::chrono::milliseconds delay, std::function<void()> work) {
            timers.emplace_back(delay, std::move(work));
            return true;
        },
        [&] { return now; });
    auto moved_to = [&](int x) { keeper.placement_changed(WindowPlacement{{x, 50}, {1000, 700}, false}); };
    // value() throws when the file or its position is missing, which fails the test.
    auto saved_x = [&] { return load_window_state(file()).value().position.value().x; };

    moved_to(10);  // the first change is written at once
    EXPECT_EQ(saved_x(), 10);
    now += 200ms;
    moved_to(20);
    now += 200ms;
    moved_to(30);
    EXPECT_EQ(saved_x(), 10);  // within the second: one timer, set by the first change, for the rest of it
    ASSERT_EQ(timers.size(), 1u);
    // 800 ms is what remains of the second since the write at 100 s, because the second change
    // came at 100.2 s; the third change at 100.4 s adds no timer.
    EXPECT_EQ(timers[0].first, 800ms);
    now += 600ms;
    // Firing at 101 s writes the latest place, x 30, not the 20 that started the timer.
    timers[0].second();
    EXPECT_EQ(saved_x(), 30);

    // Maximizing keeps the normal place; the keeper writes the flag.
    now += 2s;
    // More than a second has passed since the last write, so this one goes to disk at once. It
    // stores the earlier normal place 30,50 at 1000 by 700 with the flag set, not the maximized
    // rectangle.
    keeper.placement_changed(WindowPlacement{{0, 0}, {1920, 1080}, true});
    EXPECT_EQ(load_window_state(file()), (WindowState{PhysicalPosition{30, 50}, {1000, 700}, true, 1.0}));

    now += 100ms;
    // This comes only 100 ms after that write, so the zoom change waits on a second timer.
    keeper.zoom_changed(1.5);
    ASSERT_EQ(timers.size(), 2u);
    keeper.flush();  // at exit, before the timer
    EXPECT_DOUBLE_EQ(load_window_state(file())->zoom, 1.5);
}

}  // namespace
