/*
 * Checks the script put first into the page: it stores the platform name both as a window global
 * and as a data attribute on the root element.
 */
#include "features/main_window/bootstrap.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Bootstrap, TheWindowsFormIsExactlyItsEightyThreeCharacters) {
    const std::string script = mvn::main_window::bootstrap_script("windows");
    EXPECT_EQ(script,
              "window.__MVN_SHELL__='windows';document.documentElement.dataset.mvnShell='windows';");
    // 31 characters for the global's statement plus 52 for the attribute's make 83.
    EXPECT_EQ(script.size(), 83u);
}

TEST(Bootstrap, OtherPlatformsNameThemselves) {
    EXPECT_EQ(mvn::main_window::bootstrap_script("linux"),
              "window.__MVN_SHELL__='linux';document.documentElement.dataset.mvnShell='linux';");
}

}  // namespace
