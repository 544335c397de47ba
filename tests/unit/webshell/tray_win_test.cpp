// The Win32 tray under Wine's real notification area: the icon's window and its messages, the
// menu's marks, the icon coming back after Explorer restarts and going away for good.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/win_test_support.hpp"
#include "webshell/win/tray_win.hpp"

namespace {

using mvn::webshell::Image;
using mvn::webshell::TrayMenuItem;
using mvn::webshell::TrayOptions;
using mvn::webshell::win::make_tray;
using mvn::webshell::win::remove_tray_icons;

constexpr UINT icon_message = WM_APP + 1;  // the tray window's icon callback

struct Recorded {
    int left_clicks = 0;
    std::vector<std::string> items;
};

TrayOptions options(const std::string& tooltip, Recorded& recorded) {
    return TrayOptions{
        .id = "main-tray",
        .tooltip = tooltip,
        .icon = std::nullopt,
        .menu = {{TrayMenuItem::Kind::plain, "open", "打开 Murmelvane", true, false},
                 {TrayMenuItem::Kind::check, "close-to-tray", "关闭窗口时保留在托盘", true, true},
                 {TrayMenuItem::Kind::check, "autostart", "开机自动启动", true, false},
                 {TrayMenuItem::Kind::separator, "", "", true, false},
                 {TrayMenuItem::Kind::plain, "quit", "退出 Murmelvane", true, false}},
        .on_left_click = [&recorded] { ++recorded.left_clicks; },
        .on_menu_item = [&recorded](const std::string& id) { recorded.items.push_back(id); },
    };
}

HWND tray_window(const std::string& tooltip) {
    return FindWindowW(L"MurmelvaneTrayWindow", std::wstring(tooltip.begin(), tooltip.end()).c_str());
}

// The notification area knows an icon when it accepts a change to it.
bool icon_shown(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = NIF_TIP;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

TEST(WinTray, MarksAreSetAndReadWithoutRunningTheMenuHandler) {
    Recorded recorded;
    const std::string tooltip = mvn::test::unique_name("tray-marks");
    auto tray = make_tray(options(tooltip, recorded));
    ASSERT_TRUE(tray) << tray.error();

    EXPECT_EQ((*tray)->is_checked("close-to-tray"), true);
    EXPECT_EQ((*tray)->is_checked("autostart"), false);
    ASSERT_TRUE((*tray)->set_checked("close-to-tray", false));
    ASSERT_TRUE((*tray)->set_checked("autostart", true));
    EXPECT_EQ((*tray)->is_checked("close-to-tray"), false);
    EXPECT_EQ((*tray)->is_checked("autostart"), true);
    EXPECT_TRUE(recorded.items.empty()) << "setting a mark is no choice of the user's";

    for (const char* id : {"open", "quit", "", "missing"}) {
        EXPECT_FALSE((*tray)->is_checked(id)) << id;
        EXPECT_FALSE((*tray)->set_checked(id, true)) << id;
    }
}

TEST(WinTray, OnlyTheLeftButtonsReleaseActivates) {
    Recorded recorded;
    const std::string tooltip = mvn::test::unique_name("tray-clicks");
    auto tray = make_tray(options(tooltip, recorded));
    ASSERT_TRUE(tray) << tray.error();
    HWND window = tray_window(tooltip);
    ASSERT_TRUE(window);

    const struct {
        UINT event;
        int left_clicks;
    } cases[] = {
        {WM_MOUSEMOVE, 0}, {WM_LBUTTONDOWN, 0}, {WM_LBUTTONDBLCLK, 0}, {WM_MBUTTONUP, 0},
        {WM_RBUTTONDOWN, 0}, {WM_LBUTTONUP, 1},
    };
    for (const auto& c : cases) {
        recorded.left_clicks = 0;
        SendMessageW(window, icon_message, 1, LPARAM(c.event));
        EXPECT_EQ(recorded.left_clicks, c.left_clicks) << "event " << c.event;
    }
    EXPECT_TRUE(recorded.items.empty());
}

TEST(WinTray, TheIconComesBackAfterExplorerRestartsAndGoesForGood) {
    Recorded recorded;
    const std::string tooltip = mvn::test::unique_name("tray-icon");
    const std::uint8_t pixels[4 * 4 * 4] = {0x20, 0x80, 0xff, 0xff};
    TrayOptions with_icon = options(tooltip, recorded);
    with_icon.icon = Image{pixels, 4, 4};
    auto tray = make_tray(std::move(with_icon));
    ASSERT_TRUE(tray) << tray.error();
    HWND window = tray_window(tooltip);
    ASSERT_TRUE(window);
    ASSERT_TRUE(icon_shown(window));

    // Explorer restarted: its notification area is empty and it asks every window for its icons.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(icon_shown(window));

    remove_tray_icons();
    EXPECT_FALSE(icon_shown(window));
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_FALSE(icon_shown(window)) << "removed before the end of the process, the icon stays away";

    tray->reset();
    EXPECT_FALSE(IsWindow(window));
}

TEST(WinTray, TooltipAndIconChangeTheShownIconAndNeverBringBackARemovedOne) {
    Recorded recorded;
    const std::string tooltip = mvn::test::unique_name("tray-change");
    auto tray = make_tray(options(tooltip, recorded));
    ASSERT_TRUE(tray) << tray.error();
    HWND window = tray_window(tooltip);
    ASSERT_TRUE(window);

    const std::uint8_t pixels[4 * 4 * 4] = {0xff, 0x20, 0x20, 0xff};
    EXPECT_TRUE((*tray)->set_tooltip("Murmelvane - 3 条未读消息"));
    EXPECT_TRUE((*tray)->set_icon(Image{pixels, 4, 4}));
    EXPECT_FALSE((*tray)->set_icon(Image{pixels, 8, 8})) << "an image shorter than its size";
    EXPECT_TRUE(icon_shown(window));

    remove_tray_icons();
    EXPECT_TRUE((*tray)->set_tooltip("Murmelvane"));
    EXPECT_FALSE(icon_shown(window)) << "a change does not bring back a removed icon";
}

TEST(WinTray, AnIconImageShorterThanItsSizeIsRefused) {
    Recorded recorded;
    const std::uint8_t pixels[4] = {};
    TrayOptions bad = options(mvn::test::unique_name("tray-bad"), recorded);
    bad.icon = Image{pixels, 2, 2};
    EXPECT_FALSE(make_tray(std::move(bad)));
}

}  // namespace
