// shell_set_badge's count, the tooltip it shows, and the dot on the tray icon.
#include <gtest/gtest.h>

#include "features/badge/badge_count.hpp"
#include "features/badge/badge_icon.hpp"

using namespace mvn::badge;
using nlohmann::json;

namespace {

TEST(BadgeCount, WholeNumbersFromZeroTo9999AndNothingElse) {
    const std::pair<json, std::optional<int>> cases[] = {
        {0, 0},
        {1, 1},
        {9999, 9999},
        {3.0, 3},
        {10000, std::nullopt},
        {-1, std::nullopt},
        {2.5, std::nullopt},
        {json(18446744073709551615ull), std::nullopt},
        {"3", std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
        {json::array({1}), std::nullopt},
        {json::object(), std::nullopt},
    };
    for (const auto& [value, count] : cases) {
        const auto got = badge_count(value);
        if (count) {
            EXPECT_EQ(got, *count) << value;
        } else {
            ASSERT_FALSE(got) << value;
            EXPECT_EQ(got.error(), "count 必须是 0 到 9999 之间的整数");
        }
    }
    EXPECT_EQ(badge_tooltip("Murmelvane", 0), "Murmelvane");
    EXPECT_EQ(badge_tooltip("Murmelvane", 12), "Murmelvane（12 条未读消息）");
}

TEST(BadgeIcon, ARedDotInTheTopRightCornerAndTheRestUntouched) {
    std::vector<std::uint8_t> blue(32 * 32 * 4);
    for (std::size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 0xFF;
    const auto dotted = icon_with_dot({blue, 32, 32});
    ASSERT_EQ(dotted.size(), blue.size());
    auto pixel = [&](int x, int y) { return std::vector<std::uint8_t>(&dotted[(y * 32 + x) * 4], &dotted[(y * 32 + x) * 4 + 4]); };
    EXPECT_EQ(pixel(25, 6), (std::vector<std::uint8_t>{0xE5, 0x39, 0x35, 0xFF}));  // the dot's middle
    EXPECT_EQ(pixel(2, 29), (std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF}));        // far from it
    EXPECT_EQ(pixel(2, 2), (std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF}));
}

}  // namespace
