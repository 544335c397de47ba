// The XDG login item: the autostart entry it writes, what counts as enabled, and its failures.
#include <gmock/gmock.h>
#include <unistd.h>

#include "features/login_item/login_item_xdg.hpp"
#include "support/scratch.hpp"

namespace mvn::test {

namespace {

using mvn::login_item::XdgLoginItem;

// The autostart directory lies under the scratch directory, and the path can be swapped for one
// with characters that need escaping.
XdgLoginItem item_in(const TempDir& dir, std::string exe = "/opt/Murmelvane/murmelvane") {
    return XdgLoginItem(dir / "autostart", "com.murmelvane.desktop", "Murmelvane", std::move(exe), {"--autostart"});
}

}  // namespace

TEST(XdgLoginItem, EnableWritesTheAutostartEntry) {
    // The missing autostart directory is created by enable itself.
    TempDir dir;  // the autostart directory does not exist yet
    auto item = item_in(dir);
    ASSERT_TRUE(item.enable_login_item());
    EXPECT_EQ(item.file(), dir / "autostart" / "com.murmelvane.desktop.desktop");
    // Unlike the link handler's entry, Exec takes no %u here; it ends with the fixed argument, and
    // the desktop-specific enabled key is written as true.
    EXPECT_EQ(read_file(item.file()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Murmelvane\n"
              "Exec=\"/opt/Murmelvane/murmelvane\" --autostart\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(item.login_item_enabled(), true);
}

TEST(XdgLoginItem, ExecKeepsAnyPathOneArgument) {
    TempDir dir;
    auto item = item_in(dir, "/home/a b/\"q\"/$HOME/`x`/back\\slash/100%");
    // Quoting rule first (\" \$ \` \\), then the string rule doubles every backslash; % doubles.
    EXPECT_THAT(item.desktop_entry(),
                testing::HasSubstr("Exec=\"/home/a b/\\\\\"q\\\\\"/\\\\$HOME/\\\\`x\\\\`/back\\\\\\\\slash/100%%\" --autostart\n"));
}

// The entry reads as enabled while the file exists and its [Desktop Entry] group holds neither
// Hidden=true nor the enabled key set to false; spaces around the equals sign are allowed, while
// marks in other groups and commented lines are ignored, as are an empty file and an Exec pointing
// elsewhere.
TEST(XdgLoginItem, EnabledFollowsTheEntryAndTheUsersMarks) {
    const struct {
        const char* name;
        std::optional<std::string> content;  // none: no file
        bool enabled;
    } cases[] = {
        {"no entry", std::nullopt, false},
        {"plain entry", "[Desktop Entry]\nType=Application\nExec=/old/path/murmelvane\n", true},
        {"Hidden=true", "[Desktop Entry]\nExec=x\nHidden=true\n", false},
        {"Hidden = true with spaces", "[Desktop Entry]\nExec=x\nHidden = true\n", false},
        {"Hidden=false", "[Desktop Entry]\nExec=x\nHidden=false\n", true},
        {"GNOME disabled", "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
        {"GNOME enabled", "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=true\n", true},
        {"marks of another group", "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
        {"commented mark", "[Desktop Entry]\nExec=x\n# Hidden=true\n", true},
        {"empty file", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto item = item_in(dir);
        if (c.content) {
            std::filesystem::create_directories(dir / "autostart");
            write_file(item.file(), *c.content);
        }
        auto enabled = item.login_item_enabled();
        ASSERT_TRUE(enabled) << enabled.error();
        EXPECT_EQ(*enabled, c.enabled);
    }
}

TEST(XdgLoginItem, EnableAllowsAnEntryTheUserHadTurnedOff) {
    TempDir dir;
    auto item = item_in(dir);
    std::filesystem::create_directories(dir / "autostart");
    write_file(item.file(), "[Desktop Entry]\nExec=/old\nHidden=true\n");
    ASSERT_EQ(item.login_item_enabled(), false);
    // Enable rewrites the whole entry, so the user's Hidden=true mark is gone afterwards.
    ASSERT_TRUE(item.enable_login_item());
    EXPECT_EQ(item.login_item_enabled(), true);
}

TEST(XdgLoginItem, DisableRemovesTheEntryAndFailsWhenThereIsNone) {
    TempDir dir;
    auto item = item_in(dir);
    ASSERT_TRUE(item.enable_login_item());
    ASSERT_TRUE(item.disable_login_item());
    EXPECT_FALSE(std::filesystem::exists(item.file()));
    EXPECT_EQ(item.login_item_enabled(), false);
    // A second disable finds no file and returns the system's not-found text.
    EXPECT_EQ(item.disable_login_item().error(), "No such file or directory (os error 2)");
}

TEST(XdgLoginItem, AnAutostartDirectoryThatCannotBeWrittenFailsWithTheSystemsText) {
    TempDir dir;
    auto item = item_in(dir);
    // A file where the directory belongs stops root as well as any user.
    write_file(dir / "autostart", "");
    auto enabled = item.enable_login_item();
    ASSERT_FALSE(enabled);
    // Either code is accepted, since a plain file in place of the directory can be reported as
    // already existing or as not a directory.
    EXPECT_THAT(enabled.error(), testing::MatchesRegex(".* \\(os error (17|20)\\)"));
    // No entry was written, so reading the state succeeds and gives false.
    EXPECT_EQ(item.login_item_enabled(), false);

    // Root ignores permission bits, so the read-only directory is tried only for other users.
    if (geteuid() != 0) {
        TempDir locked;
        std::filesystem::create_directories(locked / "autostart");
        std::filesystem::permissions(locked / "autostart", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_exec);
        auto locked_item = item_in(locked);
        EXPECT_EQ(locked_item.enable_login_item().error(), "Permission denied (os error 13)");
        // Write permission is restored so the scratch directory can be removed afterwards.
        std::filesystem::permissions(locked / "autostart", std::filesystem::perms::owner_all);
    }
}

}  // namespace mvn::test
