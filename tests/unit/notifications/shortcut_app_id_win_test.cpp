// The Start-menu shortcut's application user model ID, written and read back through Wine's
// real shell links: given to a shortcut of this program that lacks it, left alone on one that
// has it, one of another program, or none.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "features/notifications/shortcut_app_id_win.hpp"
#include "os/win_test_support.hpp"

namespace {

using mvn::notifications::shortcut_app_id;
using mvn::notifications::stamp_shortcut_app_id;
using mvn::notifications::start_menu_shortcut;

// A shortcut as the installer makes it: a target and nothing else.
void make_shortcut(const std::filesystem::path& path, const std::filesystem::path& target) {
    IShellLinkW* link = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER,
                                              __uuidof(IShellLinkW), reinterpret_cast<void**>(&link)));
    ASSERT_HRESULT_SUCCEEDED(link->SetPath(target.c_str()));
    IPersistFile* file = nullptr;
    ASSERT_HRESULT_SUCCEEDED(link->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(&file)));
    ASSERT_HRESULT_SUCCEEDED(file->Save(path.c_str(), TRUE));
    file->Release();
    link->Release();
}

struct TempDir {
    TempDir() : dir(std::filesystem::temp_directory_path() / mvn::test::unique_name("mvn-shortcut")) {
        std::filesystem::create_directories(dir);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    const std::filesystem::path& path() const { return dir; }
    std::filesystem::path dir;
};

// The ID a shortcut holds, or the error in its place.
std::optional<std::string> id_of(const std::filesystem::path& shortcut) {
    auto id = shortcut_app_id(shortcut);
    return id ? *id : std::optional<std::string>("error: " + id.error());
}

struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { CoUninitialize(); }
};

std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ShortcutAppId, WrittenIntoThisProgramsShortcutOnceAndReadBack) {
    Com com;
    TempDir dir;
    const auto program = dir.path() / "murmelvane.exe";
    const auto other = dir.path() / "other.exe";
    for (const auto& exe : {program, other}) std::ofstream(exe) << "MZ";

    // A shortcut of another copy, and none at all, are not ours to touch.
    const auto foreign = dir.path() / "Other.lnk";
    make_shortcut(foreign, other);
    const auto foreign_bytes = bytes_of(foreign);
    EXPECT_EQ(stamp_shortcut_app_id(foreign, program, "com.murmelvane.desktop"), false);
    EXPECT_EQ(bytes_of(foreign), foreign_bytes);
    EXPECT_EQ(stamp_shortcut_app_id(dir.path() / "missing.lnk", program, "com.murmelvane.desktop"), false);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.lnk"));

    // Not a shortcut: an error that names the file, never a crash or a rewritten file.
    const auto broken = dir.path() / "Broken.lnk";
    std::ofstream(broken) << "not a shell link";
    const auto refused = stamp_shortcut_app_id(broken, program, "com.murmelvane.desktop");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("Broken.lnk"), std::string::npos) << refused.error();
    EXPECT_EQ(bytes_of(broken), "not a shell link");

    const auto shortcut = dir.path() / "Murmelvane.lnk";
    make_shortcut(shortcut, program);
    const auto before = bytes_of(shortcut);
    const auto first = stamp_shortcut_app_id(shortcut, program, "com.murmelvane.desktop");
    if (!first && first.error().find("0x80004001") != std::string::npos) {
        // Wine's shell links have no property store (E_NOTIMPL): the failure says which call,
        // and the shortcut is left as it was; the start writes one line and goes on.
        EXPECT_NE(first.error().find("Murmelvane.lnk: IPropertyStore::"), std::string::npos) << first.error();
        EXPECT_EQ(bytes_of(shortcut), before);
        GTEST_SKIP() << "no shortcut properties on this system: " << first.error();
    }
    ASSERT_EQ(first, true) << (first ? "" : first.error());
    EXPECT_EQ(id_of(shortcut), std::optional<std::string>("com.murmelvane.desktop"));
    const auto written = bytes_of(shortcut);
    EXPECT_EQ(stamp_shortcut_app_id(shortcut, program, "com.murmelvane.desktop"), false);  // already there
    EXPECT_EQ(bytes_of(shortcut), written);

    // Another ID (an older build's) is replaced; the target stays.
    EXPECT_EQ(stamp_shortcut_app_id(shortcut, program, "com.murmelvane.other"), true);
    EXPECT_EQ(id_of(shortcut), std::optional<std::string>("com.murmelvane.other"));
    EXPECT_EQ(stamp_shortcut_app_id(shortcut, program, "com.murmelvane.desktop"), true);
}

TEST(ShortcutAppId, TheInstallersShortcutIsInTheUsersStartMenuPrograms) {
    const auto path = start_menu_shortcut("Murmelvane");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(path->filename(), "Murmelvane.lnk");
    EXPECT_EQ(path->parent_path().filename(), "Programs");
    EXPECT_EQ(path->parent_path().parent_path().filename(), "Start Menu");
}

}  // namespace
