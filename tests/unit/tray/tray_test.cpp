// The tray's menu and what its items and the icon's click do, with the login item on the
// in-memory registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "features/login_item/login_item_registry.hpp"
#include "features/tray/tray.hpp"
#include "os/registry_memory.hpp"
#include "util/diagnostic.hpp"

namespace mvn::test {

namespace {

using mvn::login_item::run_key;
using webshell::TrayMenuItem;

// A tray whose marks the test sets and whose reads can fail.
class FakeTray final : public webshell::Tray {
public:
    // With fail_reads set, every read reports an error instead of a mark, so tests can drive the
    // tray's path for an unreadable mark; otherwise marks.at throws for an id that options() or
    // set_checked never stored.
    webshell::Result<bool> is_checked(const std::string& id) const override {
        if (fail_reads) return std::unexpected("read failed");
        return marks.at(id);
    }
    // The handler's write lands in the same map that reads and test assertions use, so a mark put
    // back by the handler is what the test then sees; this call never fails.
    webshell::Result<> set_checked(const std::string& id, bool checked) override {
        marks[id] = checked;
        return {};
    }
    // Keyed by menu item id; options() seeds it from each check item's initial mark.
    std::map<std::string, bool> marks;
    bool fail_reads = false;
};

// Records the callbacks handed over in TrayActions: counts for show and quit, and every stored
// close-to-tray value in order, so a test can compare the whole sequence.
struct Calls {
    int shown = 0;
    int quit = 0;
    std::vector<bool> close_to_tray;
};

// Each test or case builds a fresh fixture, so registry entries, marks and recorded calls never
// carry over from one case to the next; the login item is bound to the value name "Murmelvane" in
// this fixture's in-memory registry.
struct TrayFixture {
    std::shared_ptr<os::MemoryRegistry> registry = std::make_shared<os::MemoryRegistry>();
    std::shared_ptr<mvn::login_item::RegistryLoginItem> login_item =
        std::make_shared<mvn::login_item::RegistryLoginItem>(registry, "Murmelvane", "\"C:\\m.exe\" --autostart");
    Calls calls;
    std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();

    // The login item needs the Run key to be readable; a case that removes the key again gets an
    // unreadable login item.
    TrayFixture() { registry->add_key(run_key); }

    // Builds the menu through tray_options, with the actions wired to Calls and the tray getter
    // returning this fixture's fake, then copies each check item's initial mark into the fake as
    // the platform would on showing the menu; by default no setting is held.
    webshell::TrayOptions options(bool close_to_tray = true, mvn::tray::TrayLocks locks = {}) {
        mvn::tray::TrayActions actions{
            [this] { ++calls.shown; },
            [this](bool value) { calls.close_to_tray.push_back(value); },
            login_item,
            [this] { ++calls.quit; },
        };
        auto made = mvn::tray::tray_options("Murmelvane", std::nullopt, close_to_tray, actions, [this] { return tray; }, locks);
        for (const auto& item : made.menu)
            if (item.kind == TrayMenuItem::Kind::check) tray->marks[item.id] = item.checked;
        return made;
    }

    // What the platform does when the user chooses a check item: flip, then call the handler.
    void choose(webshell::TrayOptions& options, const std::string& id) {
        // Only ids that carry a mark are flipped, so plain items such as "open" and "quit", and
        // unknown ids, go straight to the handler.
        if (tray->marks.contains(id)) tray->marks[id] = !tray->marks[id];
        options.on_menu_item(id);
    }
};

// Returns everything written to stderr while the item is chosen, which is empty when the handler
// logged nothing.
std::string chosen_with_stderr(TrayFixture& f, webshell::TrayOptions& options, const std::string& id) {
    testing::internal::CaptureStderr();
    f.choose(options, id);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(Tray, MenuItemsTextsOrderAndMarks) {
    TrayFixture f;
    auto options = f.options(true);
    EXPECT_EQ(options.id, "main-tray");
    EXPECT_EQ(options.tooltip, "Murmelvane");
    // Open, the two check items, a separator and quit.
    ASSERT_EQ(options.menu.size(), 5u);
    const struct {
        TrayMenuItem::Kind kind;
        const char* id;
        const char* text;
    } expected[] = {
        {TrayMenuItem::Kind::plain, "open", "打开 Murmelvane"},
        {TrayMenuItem::Kind::check, "close-to-tray", "关闭窗口时保留在托盘"},
        {TrayMenuItem::Kind::check, "autostart", "开机自动启动"},
        {TrayMenuItem::Kind::separator, "", ""},
        {TrayMenuItem::Kind::plain, "quit", "退出 Murmelvane"},
    };
    // With no setting held, every item, the separator included, is enabled.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(options.menu[i].kind, expected[i].kind) << i;
        EXPECT_EQ(options.menu[i].id, expected[i].id) << i;
        EXPECT_EQ(options.menu[i].text, expected[i].text) << i;
        EXPECT_TRUE(options.menu[i].enabled) << i;
    }
    EXPECT_TRUE(options.menu[1].checked);
    EXPECT_FALSE(options.menu[2].checked);  // no login item
    // The close-to-tray mark comes straight from the value given to tray_options.
    EXPECT_FALSE(f.options(false).menu[1].checked);
}

// A setting the organisation's policy holds shows its forced mark, greyed out; should a choice of
// it arrive all the same, nothing changes and the forced mark comes back.
TEST(Tray, SettingsHeldByPolicyShowTheirForcedMarkGreyedAndDoNotChange) {
    // The registry entry and the close_to_tray argument are set opposite to the held value, so a
    // mark equal to forced can only come from the lock: forced false has the entry present and
    // close_to_tray true, forced true has neither.
    for (const bool forced : {false, true}) {
        TrayFixture f;
        if (!forced) f.registry->put(run_key, "Murmelvane", os::reg_sz("x"));
        auto options = f.options(!forced, {.close_to_tray = forced, .autostart = forced});
        for (const auto* id : {"close-to-tray", "autostart"}) {
            const auto& item = *std::ranges::find(options.menu, std::string(id), &TrayMenuItem::id);
            EXPECT_FALSE(item.enabled) << id;
            EXPECT_EQ(item.checked, forced) << id;
            // choose flips the fake's mark first; the handler must put the forced mark back
            // without logging anything.
            EXPECT_EQ(chosen_with_stderr(f, options, id), "") << id;
            EXPECT_EQ(f.tray->marks[id], forced) << id;
        }
        EXPECT_TRUE(f.calls.close_to_tray.empty());
        // With forced true there was never an entry, with forced false the entry put above must
        // still be there.
        EXPECT_EQ(f.registry->get(run_key, "Murmelvane").has_value(), !forced) << "the login item is left as it was";
        EXPECT_TRUE(std::ranges::find(options.menu, std::string("open"), &TrayMenuItem::id)->enabled);
    }
    // Held on one setting only: the other stays the user's.
    TrayFixture f;
    // nullopt leaves close-to-tray in the user's hands while autostart is held on.
    auto options = f.options(true, {.close_to_tray = std::nullopt, .autostart = true});
    EXPECT_TRUE(options.menu[1].enabled);
    f.choose(options, "close-to-tray");
    // The item started checked, the flip made it unchecked, and that new mark is what gets stored.
    EXPECT_EQ(f.calls.close_to_tray, std::vector<bool>{false});
}

TEST(Tray, AutostartMarkFollowsTheLoginItem) {
    const struct {
        const char* name;
        std::function<void(os::MemoryRegistry&)> arrange;
        bool checked;
    } cases[] = {
        {"enabled", [](auto& r) { r.put(run_key, "Murmelvane", os::reg_sz("x")); }, true},
        {"disallowed by the user",
         [](auto& r) {
             r.put(run_key, "Murmelvane", os::reg_sz("x"));
             r.put(mvn::login_item::startup_approved_run_key, "Murmelvane", {os::RegType::binary, {3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}});
         },
         false},
        {"unreadable", [](auto& r) { r.remove_key(run_key); }, false},
    };
    for (const auto& c : cases) {
        TrayFixture f;
        c.arrange(*f.registry);
        // menu[2] is the autostart item; its mark is taken from the login item's state when the
        // menu is built, and a disallowed or unreadable item shows unchecked.
        EXPECT_EQ(f.options().menu[2].checked, c.checked) << c.name;
    }
}

TEST(Tray, LeftClickAndOpenShowTheWindowQuitEnds) {
    TrayFixture f;
    auto options = f.options();
    options.on_left_click();
    f.choose(options, "open");
    // The left click and the "open" item each show the window once.
    EXPECT_EQ(f.calls.shown, 2);
    EXPECT_EQ(f.calls.quit, 0);
    // An unknown id reaches the handler but calls no action.
    f.choose(options, "something-else");
    f.choose(options, "quit");
    EXPECT_EQ(f.calls.quit, 1);
    EXPECT_EQ(f.calls.shown, 2);
    EXPECT_TRUE(f.calls.close_to_tray.empty());
}

TEST(Tray, CloseToTrayStoresTheNewMarkOrTrueWhenUnreadable) {
    TrayFixture f;
    auto options = f.options(true);
    f.choose(options, "close-to-tray");
    f.choose(options, "close-to-tray");
    f.tray->fail_reads = true;
    f.choose(options, "close-to-tray");
    // The first two choices flip the mark from true to false and back; on the third the flip
    // happens but the read fails, and the handler stores true.
    EXPECT_EQ(f.calls.close_to_tray, (std::vector<bool>{false, true, true}));
}

TEST(Tray, AutostartChangesTheLoginItem) {
    TrayFixture f;
    auto options = f.options();
    // Starting with no entry, choosing autostart writes the Run value and leaves the mark checked,
    // logging nothing.
    EXPECT_EQ(chosen_with_stderr(f, options, "autostart"), "");
    EXPECT_TRUE(f.registry->get(run_key, "Murmelvane"));
    EXPECT_TRUE(f.tray->marks["autostart"]);

    // A second choice removes the Run value and clears the mark.
    EXPECT_EQ(chosen_with_stderr(f, options, "autostart"), "");
    EXPECT_FALSE(f.registry->get(run_key, "Murmelvane"));
    EXPECT_FALSE(f.tray->marks["autostart"]);
}

// Each case builds the menu, changes the registry or the tray behind its back, then chooses
// autostart; the failure must be logged as exactly one diagnostic line and the mark must end up
// matching the login item's real state.
TEST(Tray, AFailedChangeIsLoggedAndTheMarkShowsTheRealState) {
    const struct {
        const char* name;
        bool entry_at_start;                     // the login item is on when the menu is built
        std::function<void(TrayFixture&)> then;  // what changes behind the tray's back
        const char* error;
        bool mark;
    } cases[] = {
        {"the Run key may not be written: checking fails and the mark returns to unchecked", false,
         [](TrayFixture& f) { f.registry->set_read_only(run_key); }, "Access is denied. (os error 5)", false},
        {"another tool removed the entry: clearing fails, the mark stays cleared", true,
         [](TrayFixture& f) {
             // Removing the entry through the login item itself leaves the tray's mark checked
             // while the value is gone, and an unrelated value stays in the key.
             f.registry->put(run_key, "Other", os::reg_sz("y"));
             ASSERT_TRUE(f.login_item->disable_login_item());
         },
         "The system cannot find the file specified. (os error 2)", false},
        {"an unreadable mark means clear; with an entry present and allowed, the mark comes back on", true,
         [](TrayFixture& f) {
             // The key can no longer be written and the mark cannot be read, so the handler takes
             // the choice as clearing; removal fails and the mark is set back on because the entry
             // is still there.
             f.registry->set_read_only(run_key);
             f.tray->fail_reads = true;
         },
         "Access is denied. (os error 5)", true},
    };
    for (const auto& c : cases) {
        TrayFixture f;
        if (c.entry_at_start) f.registry->put(run_key, "Murmelvane", os::reg_sz("x"));
        auto options = f.options();
        // The mark seeded from the menu must match whether the entry was put before the menu was
        // built.
        ASSERT_EQ(f.tray->marks["autostart"], c.entry_at_start) << c.name;
        c.then(f);
        EXPECT_EQ(chosen_with_stderr(f, options, "autostart"),
                  util::diagnostic_line(std::string("开机自启设置失败：") + c.error) + "\n")
            << c.name;
        EXPECT_EQ(f.tray->marks["autostart"], c.mark) << c.name;
    }
}

}  // namespace mvn::test
