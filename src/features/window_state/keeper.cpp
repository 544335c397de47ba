/*
 * Keeps the window state and throttles its writes. Each change marks the state dirty and writes at
 * once when the last write is at least min_gap old. Otherwise it schedules a single timer for the
 * rest of the gap, and flush writes whatever is still dirty.
 */
#include "features/window_state/keeper.hpp"

namespace mvn::window_state {

namespace {
constexpr std::chrono::milliseconds min_gap{1000};
}  // namespace

WindowStateKeeper::WindowStateKeeper(std::filesystem::path path, WindowState start, Scheduler schedule, Clock clock)
    : path_(std::move(path)), state_(std::move(start)), schedule_(std::move(schedule)), clock_(std::move(clock)) {}

void WindowStateKeeper::placement_changed(const webshell::WindowPlacement& placement) {
    WindowState next = state_;
    next.maximized = placement.maximized;
    // Zero sizes and maximized placements leave the kept normal position and size alone.
    if (!placement.maximized && placement.size.width > 0 && placement.size.height > 0) {
        next.position = placement.position;
        next.size = placement.size;
    }
    if (next == state_) return;
    state_ = next;
    changed();
}

void WindowStateKeeper::zoom_changed(double level) {
    if (level == state_.zoom) return;
    state_.zoom = level;
    changed();
}

void WindowStateKeeper::flush() {
    if (dirty_) write();
}

void WindowStateKeeper::changed() {
    dirty_ = true;
    if (timer_pending_) return;  // the pending write takes this change along
    const auto now = clock_();
    // Example: written at 0 ms and changed at 300 ms gives a wait of 700 ms; a change at 1200 ms
    // writes at once.
    if (!last_write_ || now - *last_write_ >= min_gap) {
        write();
        return;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*last_write_ + min_gap - now);
    // Without a timer the change waits for the next one after the gap, or for the exit.
    timer_pending_ = schedule_ && schedule_(wait, [this] {
        timer_pending_ = false;
        flush();
    });
}

void WindowStateKeeper::write() {
    // The time is stamped even when the save fails, so a failing file is retried at most once per
    // gap.
    last_write_ = clock_();
    auto saved = save_window_state(path_, state_);
    dirty_ = !saved;
    save_trouble_.report(saved);
}

}  // namespace mvn::window_state
