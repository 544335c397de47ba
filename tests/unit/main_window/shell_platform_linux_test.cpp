/*
 * On Linux, shell_platform() names "linux" and the default bootstrap script equals the one built
 * for "linux".
 */
#include <gtest/gtest.h>

#include "features/main_window/bootstrap.hpp"
#include "features/main_window/shell_platform.hpp"

TEST(ShellPlatform, IsLinuxOnLinux) {
    EXPECT_EQ(mvn::main_window::shell_platform(), "linux");
    EXPECT_EQ(mvn::main_window::bootstrap_script(), mvn::main_window::bootstrap_script("linux"));
}
