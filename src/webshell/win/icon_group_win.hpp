#pragma once
// Icons from the program's own icon group (resource 1, made of icons/icon.ico), at the size the
// system draws them for a window's DPI: each size drawn for itself where the group has it, rather
// than one image scaled by the system.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mvn::webshell::win {

enum class IconRole {
    small,  // title bar, taskbar button, notification area: 16 px at 96 DPI
    big,    // Alt+Tab: 32 px at 96 DPI
};

// The side in pixels of a role's icon at a DPI (16/20/24/32 and 32/40/48/64 at 100/125/150/200 %).
int icon_size(IconRole role, UINT dpi);

// One image of an icon group, as the group's directory lists it.
struct IconGroupEntry {
    int width = 0;  // 256 for the directory's 0
    int bit_count = 0;
    std::uint16_t id = 0;  // of the RT_ICON resource
};

// The entries of a group directory (GRPICONDIR); empty when the bytes are not one.
std::vector<IconGroupEntry> parse_icon_group(std::span<const std::uint8_t> bytes);

// The image to draw a size × size icon from: the most colours, then the exact size, else the
// smallest larger one (scaled down), else the largest.
std::optional<std::uint16_t> pick_icon_image(std::span<const IconGroupEntry> entries, int size);

// The program's icon at size × size pixels, or null when the program has no icon group. The
// caller destroys it.
HICON program_icon(int size);

}  // namespace mvn::webshell::win
