#include "features/window_state/zoom.hpp"

#include <algorithm>

namespace mvn::window_state {

namespace {
// Steps closer than this count as the same level (0.67 is not two thirds exactly).
constexpr double same = 0.005;
}  // namespace

double next_zoom(double current, webshell::ShellKey key) {
    switch (key) {
    case webshell::ShellKey::zoom_reset:
        return 1.0;
    case webshell::ShellKey::zoom_in: {
        const auto up = std::ranges::find_if(zoom_steps, [&](double s) { return s > current + same; });
        return up == zoom_steps.end() ? zoom_steps.back() : *up;
    }
    case webshell::ShellKey::zoom_out: {
        const auto down = std::ranges::find_if(zoom_steps.rbegin(), zoom_steps.rend(),
                                               [&](double s) { return s < current - same; });
        return down == zoom_steps.rend() ? zoom_steps.front() : *down;
    }
    default:
        return current;
    }
}

}  // namespace mvn::window_state
