// The shell's keys as the web view reports them on Windows: the same chords as on the other
// platforms, and nothing the page or the editing keys need.
#include <gtest/gtest.h>

#include "webshell/win/keys_win.hpp"

namespace {

using mvn::webshell::ShellKey;
using mvn::webshell::win::KeyChord;
using mvn::webshell::win::shell_key;

// Chord fields are key, Ctrl, Shift, Alt, as the names show. Zoom works with Ctrl on both the main
// and keypad keys, and Shift is allowed for plus. Reload is F5 alone or Ctrl+R with or without
// Shift. Ctrl with Alt, which is how AltGr arrives, maps to nothing, and so do Ctrl+F5, Shift+F5
// and the editing and page chords, which are left to the web view.
TEST(WinKeys, TheShellsChordsAndNoOthers) {
    struct Case {
        const char* name;
        KeyChord chord;
        std::optional<ShellKey> want;
    } cases[] = {
        {"Ctrl+=", {VK_OEM_PLUS, true, false, false}, ShellKey::zoom_in},
        {"Ctrl++ (Ctrl+Shift+=)", {VK_OEM_PLUS, true, true, false}, ShellKey::zoom_in},
        {"Ctrl+keypad +", {VK_ADD, true, false, false}, ShellKey::zoom_in},
        {"Ctrl+-", {VK_OEM_MINUS, true, false, false}, ShellKey::zoom_out},
        {"Ctrl+keypad -", {VK_SUBTRACT, true, false, false}, ShellKey::zoom_out},
        {"Ctrl+0", {'0', true, false, false}, ShellKey::zoom_reset},
        {"Ctrl+keypad 0", {VK_NUMPAD0, true, false, false}, ShellKey::zoom_reset},
        {"F5", {VK_F5, false, false, false}, ShellKey::reload},
        {"Ctrl+R", {'R', true, false, false}, ShellKey::reload},
        {"Ctrl+Shift+R", {'R', true, true, false}, ShellKey::reload},
        {"= alone", {VK_OEM_PLUS, false, false, false}, std::nullopt},
        {"0 alone", {'0', false, false, false}, std::nullopt},
        {"R alone", {'R', false, false, false}, std::nullopt},
        {"AltGr+0 (Ctrl+Alt)", {'0', true, false, true}, std::nullopt},
        {"Ctrl+Alt+=", {VK_OEM_PLUS, true, false, true}, std::nullopt},
        {"Ctrl+F5", {VK_F5, true, false, false}, std::nullopt},
        {"Shift+F5", {VK_F5, false, true, false}, std::nullopt},
        {"Ctrl+C", {'C', true, false, false}, std::nullopt},
        {"Ctrl+V", {'V', true, false, false}, std::nullopt},
        {"Ctrl+Z", {'Z', true, false, false}, std::nullopt},
        {"Ctrl+A", {'A', true, false, false}, std::nullopt},
        {"Ctrl+P", {'P', true, false, false}, std::nullopt},
        {"Ctrl+F", {'F', true, false, false}, std::nullopt},
        {"F7", {VK_F7, false, false, false}, std::nullopt},
    };
    // The case name labels any failure.
    for (const auto& c : cases) EXPECT_EQ(shell_key(c.chord), c.want) << c.name;
}

}  // namespace
