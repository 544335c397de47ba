/*
 * Checks that executable_path gives the absolute path of an existing regular file named
 * unit_tests, which is this binary.
 */
#include <gtest/gtest.h>

#include "os/executable_path.hpp"

namespace {

TEST(ExecutablePath, IsTheRunningProgram) {
    auto path = mvn::os::executable_path();
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->filename(), "unit_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

}  // namespace
