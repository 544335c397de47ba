/*
 * Maps a pressed key and the modifiers held with it to one of the shell's commands, and builds
 * such a chord from the thread's current keyboard state.
 */
#include "webshell/win/keys_win.hpp"

namespace mvn::webshell::win {

std::optional<ShellKey> shell_key(const KeyChord& chord) {
    // Shift is left out here, so Ctrl+Shift+= still zooms in.
    const bool ctrl = chord.ctrl && !chord.alt;
    switch (chord.virtual_key) {
    case VK_F5:
        if (!chord.ctrl && !chord.shift && !chord.alt) return ShellKey::reload;
        break;
    case 'R':
        if (ctrl) return ShellKey::reload;
        break;
    case VK_OEM_PLUS:
    case VK_ADD:
        if (ctrl) return ShellKey::zoom_in;
        break;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
        if (ctrl) return ShellKey::zoom_out;
        break;
    case '0':
    case VK_NUMPAD0:
        if (ctrl) return ShellKey::zoom_reset;
        break;
    default:
        break;
    }
    return std::nullopt;
}

KeyChord held_with(UINT virtual_key) {
    // The high bit of GetKeyState is set while the key is down; VK_MENU is Alt.
    const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    return {virtual_key, down(VK_CONTROL), down(VK_SHIFT), down(VK_MENU)};
}

}  // namespace mvn::webshell::win
