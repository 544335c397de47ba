/*
 * Reads, writes and checks the window-state JSON and chooses the starting state. Parsing accepts
 * only an object whose required fields are all present, of the right type and in range, and
 * refuses the whole text on any flaw. window_state_json writes the same fields back. Loading reads
 * the file's bytes and parses them, and saving hands the text to util::replace_file. start_state
 * falls back to defaults when nothing was saved or when the saved window is out of reach on the
 * current monitors.
 */
#include "features/window_state/window_state.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "util/replace_file.hpp"

namespace mvn::window_state {

namespace {

using nlohmann::json;

// Limit for sizes (1 to max_extent) and coordinates (minus to plus max_extent) read from the file.
constexpr int max_extent = 100000;
constexpr double min_zoom = 0.5, max_zoom = 2.0;
// How much of the window must lie on a monitor for the user to grab it there.
constexpr int min_visible = 64;

// Reading as long long before the range check keeps large values from being narrowed. A float such
// as 800.0, a missing member or a value out of range all give nullopt.
std::optional<int> whole(const json& object, const char* name, int low, int high) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_number_integer()) return std::nullopt;
    const auto value = member->get<long long>();
    if (value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

bool on_some_monitor(const WindowState& state, const std::vector<webshell::MonitorInfo>& monitors) {
    const auto& at = *state.position;
    // The overlap needed on one monitor is min_visible in each direction, or the whole window when
    // it is smaller. Example: a 1280-wide window at x=1900 on a monitor spanning 0 to 1920
    // overlaps by 20, which is less than 64.
    const int width = std::min(state.size.width, min_visible), height = std::min(state.size.height, min_visible);
    return std::ranges::any_of(monitors, [&](const webshell::MonitorInfo& m) {
        const int left = std::max(at.x, m.position.x);
        const int top = std::max(at.y, m.position.y);
        const int right = std::min(at.x + state.size.width, m.position.x + m.size.width);
        const int bottom = std::min(at.y + state.size.height, m.position.y + m.size.height);
        return right - left >= width && bottom - top >= height;
    });
}

}  // namespace

std::optional<WindowState> parse_window_state(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    const json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    WindowState state;
    const auto width = whole(value, "width", 1, max_extent);
    const auto height = whole(value, "height", 1, max_extent);
    if (!width || !height) return std::nullopt;
    state.size = {*width, *height};
    const bool has_x = value.contains("x"), has_y = value.contains("y");
    // x and y must come together; one without the other refuses the file.
    if (has_x != has_y) return std::nullopt;
    if (has_x) {
        const auto x = whole(value, "x", -max_extent, max_extent);
        const auto y = whole(value, "y", -max_extent, max_extent);
        if (!x || !y) return std::nullopt;
        state.position = webshell::PhysicalPosition{*x, *y};
    }
    const auto maximized = value.find("maximized");
    if (maximized == value.end() || !maximized->is_boolean()) return std::nullopt;
    state.maximized = maximized->get<bool>();
    const auto zoom = value.find("zoom");
    if (zoom == value.end() || !zoom->is_number()) return std::nullopt;
    state.zoom = zoom->get<double>();
    if (!std::isfinite(state.zoom) || state.zoom < min_zoom || state.zoom > max_zoom) return std::nullopt;
    return state;
}

std::string window_state_json(const WindowState& state) {
    json out = json::object();
    if (state.position) {
        out["x"] = state.position->x;
        out["y"] = state.position->y;
    }
    out["width"] = state.size.width;
    out["height"] = state.size.height;
    out["maximized"] = state.maximized;
    out["zoom"] = state.zoom;
    return out.dump();
}

std::optional<WindowState> load_window_state(const std::filesystem::path& path) {
    std::error_code error;
    // A missing file, a directory or a path that cannot be checked all read as no saved state.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() counts as failure; the fail and eof bits set on reaching the end are normal.
    if (in.bad()) return std::nullopt;
    return parse_window_state(text);
}

std::expected<void, std::string> save_window_state(const std::filesystem::path& path, const WindowState& state) {
    return util::replace_file(path, window_state_json(state));
}

WindowState start_state(const std::optional<WindowState>& saved,
                        const std::optional<std::vector<webshell::MonitorInfo>>& monitors,
                        webshell::PhysicalSize default_size) {
    // With no saved state the window is centred at the default size, not maximized, at zoom 1.0.
    if (!saved) return WindowState{std::nullopt, default_size, false, 1.0};
    WindowState state = *saved;
    // An empty monitor list is treated like no list: the saved position is kept.
    if (state.position && monitors && !monitors->empty() && !on_some_monitor(state, *monitors)) {
        state.position.reset();
        state.size = default_size;
    }
    return state;
}

}  // namespace mvn::window_state
