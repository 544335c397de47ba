/*
 * On Windows, shell_platform() names "windows" and the default bootstrap script is 83 characters
 * long.
 */
#include <gtest/gtest.h>

#include "features/main_window/bootstrap.hpp"
#include "features/main_window/shell_platform.hpp"

TEST(ShellPlatform, IsWindowsOnWindows) {
    EXPECT_EQ(mvn::main_window::shell_platform(), "windows");
    EXPECT_EQ(mvn::main_window::bootstrap_script().size(), 83u);
}
