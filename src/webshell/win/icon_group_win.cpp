// The program's icon group, read from its resources and drawn at the size asked for.
#include "webshell/win/icon_group_win.hpp"

#include <algorithm>

namespace mvn::webshell::win {

namespace {

constexpr std::size_t directory_header = 6;  // reserved, type, count
// Layout per entry: width byte at 0, bit count word at 6, resource id word at 12.
constexpr std::size_t directory_entry = 14;  // GRPICONDIRENTRY, packed

// Little-endian: bytes 0x02 0x01 read as 0x0102; the caller must make sure at + 1 is inside the
// span.
std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint16_t(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

int icon_size(IconRole role, UINT dpi) {
    const int base = role == IconRole::small ? 16 : 32;
    // MulDiv rounds: a small icon at 120 DPI is 16 × 120 / 96 = 20, and at 144 DPI it is 24.
    return MulDiv(base, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

std::vector<IconGroupEntry> parse_icon_group(std::span<const std::uint8_t> bytes) {
    // Rejects too few bytes, a nonzero reserved word and any type other than 1, which is the icon
    // type.
    if (bytes.size() < directory_header || word_at(bytes, 0) != 0 || word_at(bytes, 2) != 1) return {};
    const std::size_t count = word_at(bytes, 4);
    // The whole directory is checked before any entry is read: a count of 3 needs 6 + 3 × 14 = 48
    // bytes.
    if (bytes.size() < directory_header + count * directory_entry) return {};
    std::vector<IconGroupEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry = bytes.subspan(directory_header + i * directory_entry, directory_entry);
        entries.push_back({entry[0] == 0 ? 256 : entry[0], word_at(entry, 6), word_at(entry, 12)});
    }
    return entries;
}

std::optional<std::uint16_t> pick_icon_image(std::span<const IconGroupEntry> entries, int size) {
    if (entries.empty()) return std::nullopt;
    // Only entries of the greatest bit depth compete: with 32-bit and 8-bit images, the 8-bit ones
    // are never picked.
    const int depth = std::ranges::max(entries, {}, &IconGroupEntry::bit_count).bit_count;
    const IconGroupEntry* exact = nullptr;
    const IconGroupEntry* larger = nullptr;
    const IconGroupEntry* largest = nullptr;
    for (const auto& entry : entries) {
        if (entry.bit_count != depth) continue;
        // Of duplicate widths the first listed wins.
        if (entry.width == size && !exact) exact = &entry;
        if (entry.width > size && (!larger || entry.width < larger->width)) larger = &entry;
        if (!largest || entry.width > largest->width) largest = &entry;
    }
    // With 16, 32 and 48 wide images, size 20 picks 32 and size 64 picks 48.
    return (exact ? exact : larger ? larger : largest)->id;
}

HICON program_icon(int size) {
    const HMODULE program = GetModuleHandleW(nullptr);
    auto resource_bytes = [program](LPCWSTR name, LPCWSTR type) -> std::span<const std::uint8_t> {
        HRSRC found = FindResourceW(program, name, type);
        HGLOBAL loaded = found ? LoadResource(program, found) : nullptr;
        const void* data = loaded ? LockResource(loaded) : nullptr;
        if (!data) return {};
        return {static_cast<const std::uint8_t*>(data), SizeofResource(program, found)};
    };
    const auto entries = parse_icon_group(resource_bytes(MAKEINTRESOURCEW(1), RT_GROUP_ICON));
    const auto id = pick_icon_image(entries, size);
    if (!id) return nullptr;
    // A group entry naming an RT_ICON that is absent gives null rather than another image.
    const auto image = resource_bytes(MAKEINTRESOURCEW(*id), RT_ICON);
    if (image.empty()) return nullptr;
    // Scales the chosen image to the size when it has another.
    return CreateIconFromResourceEx(const_cast<BYTE*>(image.data()), DWORD(image.size()), TRUE, 0x00030000, size,
                                    size, LR_DEFAULTCOLOR);
}

}  // namespace mvn::webshell::win
