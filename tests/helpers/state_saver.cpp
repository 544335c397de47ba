// The other end of the killed-save test: saves one of the shell's files with the real routine
// over and over, alternating between two contents, and writes one line to standard output after
// each save, until it is killed.
//   state-saver settings <file>       shell-settings.json: closeToTray true / false
//   state-saver window-state <file>   window-state.json: two different windows
#include <cstdio>
#include <string_view>

#include "features/settings/shell_settings.hpp"
#include "features/window_state/window_state.hpp"

int main(int argc, char** argv) {
    const std::string_view kind = argc == 3 ? argv[1] : "";
    if (kind != "settings" && kind != "window-state") {
        std::fprintf(stderr, "usage: state-saver settings|window-state <file>\n");
        return 2;
    }
    using mvn::window_state::WindowState;
    const WindowState windows[] = {{mvn::webshell::PhysicalPosition{-50, 20}, {960, 640}, true, 0.5},
                                   {std::nullopt, {1280, 800}, false, 2.0}};
    for (int round = 0;; round ^= 1) {
        if (kind == "settings")
            mvn::settings::save_shell_settings(argv[2], round == 0);
        else
            mvn::window_state::save_window_state(argv[2], windows[round]);
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
    }
}
