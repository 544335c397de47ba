/*
 * The error text is the C library's description followed by " (os error N)", and
 * last_system_error_text reads errno.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "os/system_error.hpp"

namespace {

TEST(SystemError, TextIsTheDescriptionAndTheCode) {
    EXPECT_EQ(mvn::os::system_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(mvn::os::system_error_text(EACCES), "Permission denied (os error 13)");
    errno = EISDIR;
    EXPECT_EQ(mvn::os::last_system_error_text(), "Is a directory (os error 21)");
}

}  // namespace
