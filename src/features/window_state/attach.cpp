/*
 * Wires the remembered window state into window creation. attach_window_state fills the start
 * placement and zoom from the saved file, checked against the current monitors, and registers a
 * WindowStateKeeper as managed state. It then installs handlers that feed placement and engine
 * zoom changes into that keeper, and save_window_state_at_exit flushes it. Reload and zoom keys go
 * through on_key, which looks the window up again by its label on every key.
 */
#include "features/window_state/attach.hpp"

#include <algorithm>

#include "features/window_state/keeper.hpp"
#include "features/window_state/zoom.hpp"
#include "os/app_data_dir.hpp"

namespace mvn::window_state {

using webshell::App;
using webshell::ShellKey;

namespace {

void on_key(const App& app, const std::string& label, ShellKey key) {
    const auto window = app.window(label);
    if (!window) return;
    if (key == ShellKey::reload) {
        (void)window->reload();
        return;
    }
    auto* keeper = app.try_state<WindowStateKeeper>();
    // Without a keeper each zoom key steps from 1.0, so pressing zoom in again and again keeps
    // giving 1.1.
    const double current = keeper ? keeper->state().zoom : 1.0;
    const double next = next_zoom(current, key);
    // The level is recorded only after the window has accepted it.
    if (!window->set_zoom(next)) return;
    if (keeper) keeper->zoom_changed(next);
}

}  // namespace

void attach_window_state(const App& app, webshell::WindowOptions& options) {
    // The key handler is set before the data-directory check, so reload and zoom keys work even
    // when nothing is remembered.
    options.on_shell_key = [app, label = options.label](ShellKey key) { on_key(app, label, key); };
    auto dir = os::app_data_dir(app.context().identifier);
    // When a keeper is already managed, this window gets only its key handler; the placement and
    // zoom handlers stay with the existing keeper.
    if (!dir || app.try_state<WindowStateKeeper>()) return;

    auto path = *dir / window_state_file_name;
    auto monitors = app.monitors();
    const WindowState start = start_state(load_window_state(path),
                                          monitors ? std::optional(*monitors) : std::nullopt,
                                          {options.width, options.height});
    options.position = start.position;
    options.width = start.size.width;
    options.height = start.size.height;
    options.maximized = start.maximized;
    options.zoom = start.zoom;

    auto schedule = [app](std::chrono::milliseconds delay, std::function<void()> work) {
        return app.post_after(delay, std::move(work)).has_value();
    };
    // The handlers below capture this reference to the managed keeper.
    auto& keeper = app.manage<WindowStateKeeper>(std::move(path), start, std::move(schedule));
    options.on_placement_changed = [&keeper](const webshell::WindowPlacement& placement) {
        keeper.placement_changed(placement);
    };
    // The engine's own zoom (Ctrl+wheel where the engine takes the wheel) has more steps and a
    // wider range than the shell's keys: what it shows is brought to the step the keys would give.
    options.on_zoom_changed = [app, label = options.label, &keeper](double level) {
        // Example: shown 1.0 and engine 1.2 lie between steps, giving 1.1, which must be set on
        // the window. Engine 1.1 is itself a step, is kept as it is and is only recorded.
        const double kept = engine_zoom_step(keeper.state().zoom, level);
        if (kept != level) {
            const auto window = app.window(label);
            // If the window is gone or refuses the level, nothing is recorded.
            if (!window || !window->set_zoom(kept)) return;
        }
        keeper.zoom_changed(kept);
    };
}

void save_window_state_at_exit(const App& app) {
    if (auto* keeper = app.try_state<WindowStateKeeper>()) keeper->flush();
}

}  // namespace mvn::window_state
