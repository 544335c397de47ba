#pragma once
// WindowStateKeeper: the main window's state while the shell runs, written to its file at most
// once a second while the user moves, resizes or zooms (the last change of each second is
// written when the second is over), and once more at exit when anything is still unwritten.
#include <chrono>
#include <filesystem>
#include <functional>

#include "features/window_state/window_state.hpp"
#include "util/save_trouble.hpp"

namespace mvn::window_state {

using Clock = std::function<std::chrono::steady_clock::time_point()>;
// Runs work on the main thread after the delay; false when that cannot be done.
using Scheduler = std::function<bool(std::chrono::milliseconds delay, std::function<void()> work)>;

class WindowStateKeeper {
public:
    WindowStateKeeper(std::filesystem::path path, WindowState start, Scheduler schedule,
                      Clock clock = std::chrono::steady_clock::now);

    const WindowState& state() const { return state_; }
    const std::filesystem::path& path() const { return path_; }

    // A maximized window keeps its normal size and place for when it is restored.
    void placement_changed(const webshell::WindowPlacement& placement);
    void zoom_changed(double level);
    // Writes now when anything is unwritten (at exit). A write that failed leaves the state
    // unwritten: the next change or the exit tries again.
    void flush();

private:
    void changed();
    void write();

    std::filesystem::path path_;
    WindowState state_;
    Scheduler schedule_;
    Clock clock_;
    bool dirty_ = false;
    bool timer_pending_ = false;
    std::optional<std::chrono::steady_clock::time_point> last_write_;
    util::SaveTrouble save_trouble_{"窗口状态"};
};

}  // namespace mvn::window_state
