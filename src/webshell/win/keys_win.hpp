#pragma once
// The shell's keys on Windows: the same keys as on the other platforms, read from a key the web
// view reports before its page sees it.
#include <optional>

#include <windows.h>

#include "webshell/backend.hpp"

namespace mvn::webshell::win {

// A key and the modifiers held with it.
struct KeyChord {
    UINT virtual_key = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// Ctrl+= (Ctrl++ and the keypad's +), Ctrl+- (and the keypad's -), Ctrl+0 (and the keypad's 0),
// F5 alone and Ctrl+R; Shift may come with Ctrl (Ctrl++ is Ctrl+Shift+= on most layouts), Alt
// never (Ctrl+Alt is AltGr, which types characters).
std::optional<ShellKey> shell_key(const KeyChord& chord);

// The key with the modifiers the calling thread's keyboard state holds now.
KeyChord held_with(UINT virtual_key);

}  // namespace mvn::webshell::win
