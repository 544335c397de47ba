#pragma once
// The main window's remembered state on the application: the start placement and zoom from the
// file, the window's moves, sizes and zoom keys kept in WindowStateKeeper (managed state), F5 /
// Ctrl+R reloading the page, and the last write at exit.
#include "webshell/app.hpp"

namespace mvn::window_state {

// Fills the window's start placement and zoom and its placement and key handlers. The window
// is found again by options.label. Without a known data directory nothing is remembered.
void attach_window_state(const webshell::App& app, webshell::WindowOptions& options);

// Writes what is still unwritten; at the final exit event.
void save_window_state_at_exit(const webshell::App& app);

}  // namespace mvn::window_state
