/*
 * Checks how app_data_dir picks its base directory on Linux, with the app id appended: an absolute
 * XDG_DATA_HOME first, then HOME plus .local/share, then the home directory from the account's
 * passwd entry. ScopedEnv sets or unsets each variable for the scope of one case.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "os/app_data_dir.hpp"
#include "support/scratch.hpp"

namespace {

using mvn::test::ScopedEnv;

TEST(AppDataDir, FollowsXdgDataHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg_data_home;
        std::optional<std::string> home;
        std::string expected;
    };
    // An empty or relative XDG_DATA_HOME is ignored, just like an unset one.
    const Case cases[] = {
        {"/data/home", "/home/u", "/data/home/com.example.app"},
        {std::nullopt, "/home/u", "/home/u/.local/share/com.example.app"},
        {"", "/home/u", "/home/u/.local/share/com.example.app"},
        {"relative/dir", "/home/u", "/home/u/.local/share/com.example.app"},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
        ScopedEnv home("HOME", c.home);
        auto dir = mvn::os::app_data_dir("com.example.app");
        ASSERT_TRUE(dir.has_value()) << dir.error();
        EXPECT_EQ(dir->string(), c.expected);
    }
}

TEST(AppDataDir, WithoutHomeTheAccountsHomeDirectoryServes) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    // An unset HOME and a relative HOME both fall back to pw_dir.
    for (const std::optional<std::string>& home : {std::optional<std::string>{}, std::optional<std::string>{"rel"}}) {
        ScopedEnv home_env("HOME", home);
        auto dir = mvn::os::app_data_dir("id");
        ASSERT_TRUE(dir.has_value()) << dir.error();
        EXPECT_EQ(*dir, std::filesystem::path(entry->pw_dir) / ".local/share/id");
    }
}

}  // namespace
