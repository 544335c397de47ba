#include "features/window_state/zoom.hpp"

#include <algorithm>
#include <cmath>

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

double engine_zoom_step(double shown, double engine_level) {
    if (engine_level == shown) return shown;
    const auto direction = engine_level > shown ? webshell::ShellKey::zoom_in : webshell::ShellKey::zoom_out;
    const double kept = std::clamp(engine_level, zoom_steps.front(), zoom_steps.back());
    const auto step = std::ranges::find_if(zoom_steps, [&](double s) { return std::abs(s - kept) < same; });
    // A step other than the one shown is taken as it is. The one shown again (the engine's 2/3
    // below the shell's 0.67, or its 250 % above 200 %) and a level between steps are one step on.
    if (step != zoom_steps.end() && std::abs(*step - shown) >= same) return *step;
    return next_zoom(shown, direction);
}

}  // namespace mvn::window_state
