#pragma once
// The page's zoom steps, 50 % to 200 %, as browsers offer them.
#include <array>

#include "webshell/backend.hpp"

namespace mvn::window_state {

inline constexpr std::array<double, 11> zoom_steps{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};

// The level after the key: the next step up or down from the current level (which need not be a
// step), staying at the ends; 100 % for zoom_reset; the level itself for other keys.
double next_zoom(double current, webshell::ShellKey key);

// The level to show after the engine zoomed by itself (its own Ctrl+wheel) from shown to
// engine_level: one of these steps, as the shell's own keys would have given. A level on another
// step is kept, one outside the range gives way to its end, and one between steps or on the step
// shown counts as one step from shown in its direction.
double engine_zoom_step(double shown, double engine_level);

}  // namespace mvn::window_state
