// Icons per DPI: the side each role gets at each scale, and which image of the program's icon
// group (icons/icon.ico as the resource compiler stores it) each side is drawn from.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "source_paths.hpp"
#include "webshell/win/icon_group_win.hpp"

namespace {

using namespace mvn::webshell::win;

// The group directory the resource compiler writes for an .ico file: its entries in file order,
// each with the id of its RT_ICON resource (1, 2, ...) where the file has the image's offset.
std::vector<std::uint8_t> group_of_ico(const std::vector<std::uint8_t>& ico) {
    std::vector<std::uint8_t> group(ico.begin(), ico.begin() + 6);
    const std::size_t count = ico[4] | ico[5] << 8;
    for (std::size_t i = 0; i < count; ++i) {
        const auto* entry = &ico[6 + i * 16];
        group.insert(group.end(), entry, entry + 12);  // size, colours, planes, bits, bytes
        group.push_back(std::uint8_t(i + 1));
        group.push_back(0);
    }
    return group;
}

TEST(IconGroup, EachRoleHasItsSideAtEachScale) {
    const struct {
        IconRole role;
        UINT dpi;
        int size;
    } cases[] = {
        {IconRole::small, 96, 16}, {IconRole::small, 120, 20}, {IconRole::small, 144, 24}, {IconRole::small, 192, 32},
        {IconRole::big, 96, 32},   {IconRole::big, 120, 40},   {IconRole::big, 144, 48},   {IconRole::big, 192, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(icon_size(c.role, c.dpi), c.size) << (c.role == IconRole::small ? "small" : "big") << " at " << c.dpi;
}

TEST(IconGroup, EachSideIsDrawnFromItsOwnImageOrTheNextLargerOne) {
    std::ifstream file(MVN_SOURCE_DIR "/icons/icon.ico", std::ios::binary);
    const std::vector<std::uint8_t> ico{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GT(ico.size(), 6u);
    const auto entries = parse_icon_group(group_of_ico(ico));
    // icons/icon.ico: 32, 16, 24, 48, 64 and 256 px, all of 32 bits, in this order.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[5].width, 256) << "the directory's 0 is 256";

    const struct {
        int size;
        std::uint16_t id;
    } cases[] = {
        {16, 2}, {20, 3}, {24, 3}, {32, 1}, {40, 4}, {48, 4}, {64, 5}, {96, 6}, {256, 6}, {512, 6}, {8, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_icon_image(entries, c.size), c.id) << c.size << " px";
}

TEST(IconGroup, MoreColoursWinAndWhatIsNoGroupGivesNone) {
    const std::vector<IconGroupEntry> mixed = {{16, 8, 1}, {32, 8, 2}, {24, 32, 3}, {48, 32, 4}};
    EXPECT_EQ(pick_icon_image(mixed, 16), 3) << "a 32-bit image scaled down before an 8-bit one of the size";
    EXPECT_EQ(pick_icon_image(mixed, 32), 4);
    EXPECT_EQ(pick_icon_image({}, 16), std::nullopt);

    const std::vector<std::uint8_t> cursor_group = {0, 0, 2, 0, 0, 0};  // type 2: cursors
    const std::vector<std::uint8_t> cut_short = {0, 0, 1, 0, 2, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    EXPECT_TRUE(parse_icon_group(cursor_group).empty());
    EXPECT_TRUE(parse_icon_group(cut_short).empty()) << "two entries promised, not one whole";
    EXPECT_TRUE(parse_icon_group({}).empty());
}

}  // namespace
