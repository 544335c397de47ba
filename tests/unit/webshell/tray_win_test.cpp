// The Win32 tray under Wine's real notification area: the icon's window and its messages in both
// layouts, the menu's marks, an icon Explorer refuses at first, the icon coming back after
// Explorer restarts and going away for good.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "os/system_error.hpp"
#include "os/win_test_support.hpp"
#include "webshell/win/tray_win.hpp"

namespace {

using mvn::webshell::Image;
using mvn::webshell::TrayMenuItem;
using mvn::webshell::TrayOptions;
using mvn::webshell::win::make_tray;
using mvn::webshell::win::remove_tray_icons;
using mvn::webshell::win::tray_retry_pause;
using mvn::webshell::win::TrayShell;
using namespace std::chrono_literals;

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

// Runs this thread's messages (the tray's timers among them) until done() holds; false when it
// did not within a minute.
bool pump_until(const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// Explorer busy at sign-in: it refuses the first adds, and answers everything else as Wine does
// (or refuses the version, as an Explorer older than version 4 would).
struct BusyExplorer {
    explicit BusyExplorer(int refusals, bool version_4 = true) : refusals(refusals), version_4(version_4) {}
    int refusals;
    bool version_4;
    std::vector<DWORD> calls;

    TrayShell shell(std::chrono::milliseconds first_retry, std::chrono::milliseconds last_retry) {
        return TrayShell{[this](DWORD message, NOTIFYICONDATAW* data) -> BOOL {
                             calls.push_back(message);
                             if (message == NIM_ADD && refusals > 0) {
                                 --refusals;
                                 SetLastError(ERROR_TIMEOUT);
                                 return FALSE;
                             }
                             if (message == NIM_SETVERSION && !version_4) return FALSE;
                             return Shell_NotifyIconW(message, data);
                         },
                         first_retry, last_retry};
    }
    bool versioned() const { return std::ranges::find(calls, DWORD(NIM_SETVERSION)) != calls.end(); }
};

TEST(WinTray, PausesBetweenRetriesDoubleUpToTheLast) {
    const TrayShell shell{Shell_NotifyIconW, 1000ms, 60000ms};
    const struct {
        unsigned retry;
        std::chrono::milliseconds pause;
    } cases[] = {{1, 1000ms}, {2, 2000ms}, {3, 4000ms}, {6, 32000ms}, {7, 60000ms}, {8, 60000ms}, {1000, 60000ms}};
    for (const auto& c : cases) EXPECT_EQ(tray_retry_pause(shell, c.retry), c.pause) << "retry " << c.retry;
    EXPECT_EQ(tray_retry_pause(TrayShell{}, 1), 1000ms) << "the shell's own first pause";
    EXPECT_EQ(tray_retry_pause(TrayShell{}, 100), 60000ms) << "and its longest";
}

TEST(WinTray, AnIconExplorerRefusesAtFirstIsAddedByTheRetriesAndTheTrayWorksMeanwhile) {
    Recorded recorded;
    BusyExplorer explorer(3);
    const std::string tooltip = mvn::test::unique_name("tray-busy");
    testing::internal::CaptureStderr();
    auto tray = make_tray(options(tooltip, recorded), explorer.shell(10ms, 40ms));
    const std::string logged = testing::internal::GetCapturedStderr();  // the first refusal is the tray's making
    ASSERT_TRUE(tray) << tray.error();
    HWND window = tray_window(tooltip);
    ASSERT_TRUE(window);
    EXPECT_FALSE(icon_shown(window));

    // Meanwhile the tray answers as ever, and a change waits for the add.
    EXPECT_TRUE((*tray)->set_tooltip(tooltip));
    EXPECT_EQ((*tray)->is_checked("close-to-tray"), true);
    SendMessageW(window, icon_message, 1, LPARAM(WM_LBUTTONUP));
    EXPECT_EQ(recorded.left_clicks, 1);

    EXPECT_TRUE(pump_until([&] { return explorer.versioned(); })) << "the icon was never added";
    EXPECT_TRUE(icon_shown(window));
    // Each refused add is checked for an icon that got through all the same; once in, the icon
    // asks for version 4.
    EXPECT_EQ(explorer.calls, (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_ADD, NIM_MODIFY, NIM_ADD, NIM_MODIFY,
                                                  NIM_ADD, NIM_SETVERSION}));
    EXPECT_EQ(logged, "[shell] 托盘图标暂时无法加入通知区域，稍后重试：" + mvn::os::system_error_text(ERROR_TIMEOUT) + "\n")
        << "one line for the first refusal";
}

TEST(WinTray, ANewTaskbarTakesARefusedIconAtOnce) {
    Recorded recorded;
    BusyExplorer explorer(1000);
    const std::string tooltip = mvn::test::unique_name("tray-late-explorer");
    testing::internal::CaptureStderr();
    auto tray = make_tray(options(tooltip, recorded), explorer.shell(60000ms, 60000ms));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(tray) << tray.error();
    HWND window = tray_window(tooltip);
    ASSERT_TRUE(window);
    EXPECT_FALSE(icon_shown(window));

    explorer.refusals = 0;  // Explorer is up and announces its taskbar
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(explorer.versioned());
    EXPECT_TRUE(icon_shown(window));
}

// Ends the next popup menu of this thread as soon as it shows, noting where it was.
struct MenuWatch {
    static inline std::vector<RECT> shown;
    static inline bool armed = false;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, &MenuWatch::tick);
    MenuWatch() { shown.clear(); }
    ~MenuWatch() { KillTimer(nullptr, timer); }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        HWND menu = FindWindowW(L"#32768", nullptr);
        if (!armed || !menu || !IsWindowVisible(menu) || GetWindowThreadProcessId(menu, nullptr) != GetCurrentThreadId())
            return;
        armed = false;
        RECT at{};
        GetWindowRect(menu, &at);
        shown.push_back(at);
        EndMenu();
    }
};

TEST(WinTray, EventsAreReadInTheLayoutOfTheVersionExplorerTook) {
    const POINT cursor{500, 600}, anchor{300, 400};
    const LPARAM anchor_param = MAKELPARAM(anchor.x, anchor.y);
    const struct {
        bool version_4;
        UINT event;
        int left_clicks;
        bool menu;
    } cases[] = {
        {true, WM_LBUTTONUP, 1, false},  {true, NIN_KEYSELECT, 1, false}, {true, NIN_SELECT, 0, false},
        {true, WM_LBUTTONDOWN, 0, false}, {true, WM_RBUTTONUP, 0, false},  {true, WM_CONTEXTMENU, 0, true},
        {false, WM_LBUTTONUP, 1, false}, {false, WM_RBUTTONUP, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.version_4 ? "version 4, " : "version 0, ") << "event " << c.event);
        Recorded recorded;
        BusyExplorer explorer(0, c.version_4);
        const std::string tooltip = mvn::test::unique_name("tray-layout");
        auto tray = make_tray(options(tooltip, recorded), explorer.shell(10ms, 10ms));
        ASSERT_TRUE(tray) << tray.error();
        HWND window = tray_window(tooltip);
        ASSERT_TRUE(window);
        SetCursorPos(cursor.x, cursor.y);

        MenuWatch watch;
        MenuWatch::armed = true;
        if (c.version_4)
            SendMessageW(window, icon_message, WPARAM(anchor_param), MAKELPARAM(c.event, 1));
        else
            SendMessageW(window, icon_message, 1, LPARAM(c.event));
        MenuWatch::armed = false;
        EXPECT_EQ(recorded.left_clicks, c.left_clicks);
        ASSERT_EQ(MenuWatch::shown.size(), c.menu ? 1u : 0u);
        if (c.menu) {
            // Version 4 names the point to open at (the icon, also for the keyboard); before it,
            // the pointer is where the click was.
            const POINT at = c.version_4 ? anchor : cursor;
            const RECT& menu = MenuWatch::shown[0];
            EXPECT_TRUE(menu.left <= at.x && at.x <= menu.right && menu.top <= at.y && at.y <= menu.bottom)
                << "menu at " << menu.left << "," << menu.top << "-" << menu.right << "," << menu.bottom;
        }
        EXPECT_TRUE(recorded.items.empty());
    }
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
