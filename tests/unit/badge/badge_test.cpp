// shell_set_badge's count, the tooltip it shows, the dot on the tray icon, and the red disc with
// the count over the main window's taskbar button.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "features/badge/badge_command.hpp"
#include "features/badge/badge_count.hpp"
#include "features/badge/badge_icon.hpp"
#include "features/badge/badge_overlay.hpp"
#include "webshell/shell_fixture.hpp"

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

TEST(BadgeOverlay, TheCountUpTo99ThenNinetyNinePlusAndTheFullCountSaid) {
    const std::tuple<int, std::string, std::string> cases[] = {
        {0, "", "0 条未读消息"},
        {1, "1", "1 条未读消息"},
        {99, "99", "99 条未读消息"},
        {100, "99+", "100 条未读消息"},
        {9999, "99+", "9999 条未读消息"},
    };
    for (const auto& [count, text, description] : cases) {
        EXPECT_EQ(overlay_text(count), text) << count;
        EXPECT_EQ(overlay_description(count), description) << count;
    }
}

// Drawn text: white pixels on the red disc, every one of them at least a pixel inside its rim,
// so no digit is cut off or runs into the taskbar behind.
TEST(BadgeOverlay, TheTextLiesInsideTheDiscAtEveryScale) {
    for (const int size : {16, 20, 24, 32, 48})
        for (const int count : {1, 7, 10, 42, 88, 99, 100}) {
            const auto pixels = draw_overlay(count, size);
            ASSERT_EQ(pixels.size(), std::size_t(size) * size * 4);
            const double r = size / 2.0;
            int text = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const std::uint8_t* p = &pixels[(std::size_t(y) * size + x) * 4];
                    const double from_centre = std::hypot(x + 0.5 - r, y + 0.5 - r);
                    if (from_centre > r + 0.75) {
                        EXPECT_EQ(p[3], 0) << count << " at " << size << ": " << x << "," << y;
                    }
                    if (p[1] < 0x80) continue;  // red (or nothing)
                    ++text;
                    EXPECT_EQ(p[3], 0xFF) << count << " at " << size << ": " << x << "," << y;
                    EXPECT_LE(from_centre, r - 1) << count << " at " << size << ": " << x << "," << y;
                }
            // Each glyph leaves strokes of its own: a third of a pixel a glyph and size step at least.
            EXPECT_GE(text, int(overlay_text(count).size()) * size / 3) << count << " at " << size;
            EXPECT_EQ(pixels[(std::size_t(size / 2) * size + size / 4) * 4 + 3], 0xFF);  // the disc
        }
    EXPECT_EQ(draw_overlay(100, 24), draw_overlay(9999, 24));
    EXPECT_NE(draw_overlay(99, 24), draw_overlay(100, 24));
    EXPECT_NE(draw_overlay(42, 24), draw_overlay(24, 24));
    EXPECT_EQ(draw_overlay(0, 16), std::vector<std::uint8_t>(16 * 16 * 4, 0));
}

// At 16 pixels (100 %) the text is whole pixels, as here: '#' white, 'o' red, '.' clear.
TEST(BadgeOverlay, AtSixteenPixelsTheDigitsAreWholePixels) {
    auto picture = [](int count) {
        const auto pixels = draw_overlay(count, 16);
        std::string rows;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const std::uint8_t* p = &pixels[(std::size_t(y) * 16 + x) * 4];
                rows += p[3] < 0x80 ? '.' : p[1] > 0xC0 ? '#' : 'o';
            }
            rows += '\n';
        }
        return rows;
    };
    EXPECT_EQ(picture(100),
              ".....oooooo.....\n"
              "...oooooooooo...\n"
              "..oooooooooooo..\n"
              ".oooooooooooooo.\n"
              ".oooooooooooooo.\n"
              "oo###o###ooooooo\n"
              "oo#o#o#o#oo#oooo\n"
              "oo###o###o###ooo\n"
              "oooo#ooo#oo#oooo\n"
              "oo###o###ooooooo\n"
              "oooooooooooooooo\n"
              ".oooooooooooooo.\n"
              ".oooooooooooooo.\n"
              "..oooooooooooo..\n"
              "...oooooooooo...\n"
              ".....oooooo.....\n");
    EXPECT_EQ(picture(42),
              ".....oooooo.....\n"
              "...oooooooooo...\n"
              "..oooooooooooo..\n"
              ".oooooooooooooo.\n"
              ".oooooooooooooo.\n"
              "oooo#o#o###ooooo\n"
              "oooo#o#ooo#ooooo\n"
              "oooo###o###ooooo\n"
              "oooooo#o#ooooooo\n"
              "oooooo#o###ooooo\n"
              "oooooooooooooooo\n"
              ".oooooooooooooo.\n"
              ".oooooooooooooo.\n"
              "..oooooooooooo..\n"
              "...oooooooooo...\n"
              ".....oooooo.....\n");
}

TEST(BadgeCommand, TheCountGoesOverTheMainWindowsTaskbarButtonAndZeroClearsIt) {
    mvn::webshell::testing::ShellFixture shell;
    auto window = shell.open("main", "https://app.murmelvane.com/");
    ASSERT_TRUE(window);
    const auto command = shell_set_badge_command();
    auto set = [&](int count) { return command.body(*shell.app, json{{"count", count}}); };

    ASSERT_TRUE(set(5));
    ASSERT_TRUE(window->taskbar_overlay());
    EXPECT_EQ(window->taskbar_overlay()->draw(32), draw_overlay(5, 32));
    ASSERT_TRUE(set(120));
    EXPECT_EQ(window->taskbar_overlay()->draw(16), draw_overlay(120, 16));
    ASSERT_TRUE(set(0));
    EXPECT_FALSE(window->taskbar_overlay());
    EXPECT_EQ(shell.backend->operations("taskbar_overlay"),
              (std::vector<std::string>{"taskbar_overlay main 5 条未读消息", "taskbar_overlay main 120 条未读消息",
                                        "taskbar_overlay main none"}));

    // A taskbar that refuses it does not fail the page's call.
    shell.backend->fail("taskbar_overlay", "the taskbar refused the overlay icon");
    EXPECT_TRUE(set(3));
}

}  // namespace
