#pragma once
// Where the main window was and how far its page was zoomed, kept between runs in
// window-state.json in the application data directory:
//   {"x":120,"y":80,"width":1280,"height":800,"maximized":false,"zoom":1.25}
// x and y are absent while the desktop chose the place (the window was centred). Size and
// position are the window's normal (not maximized) ones.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/backend.hpp"

namespace mvn::window_state {

inline constexpr const char* window_state_file_name = "window-state.json";

struct WindowState {
    std::optional<webshell::PhysicalPosition> position;
    webshell::PhysicalSize size;
    bool maximized = false;
    double zoom = 1.0;

    bool operator==(const WindowState&) const = default;
};

// The file's text read back. Anything damaged, of the wrong type, or out of range (sizes 1 to
// 100000, zoom 0.5 to 2.0) reads as no file.
std::optional<WindowState> parse_window_state(std::string_view text);
std::string window_state_json(const WindowState& state);

std::optional<WindowState> load_window_state(const std::filesystem::path& path);
// Through a temporary file beside it and a rename, so the file is whole or absent, never cut
// short. Creates the directory. The reason when it could not be written (the file unchanged).
std::expected<void, std::string> save_window_state(const std::filesystem::path& path, const WindowState& state);

// Where the window starts: the saved state, unless there is none; a saved position that lies on
// no monitor now (a screen was unplugged) gives way to the centred default (no position, the
// default size). Without a monitor list the saved position is trusted.
WindowState start_state(const std::optional<WindowState>& saved,
                        const std::optional<std::vector<webshell::MonitorInfo>>& monitors,
                        webshell::PhysicalSize default_size);

}  // namespace mvn::window_state
