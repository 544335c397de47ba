/*
 * Checks on POSIX that the directory prepare_installer makes under a fresh temporary directory
 * grants access to its owner only: masking its permissions with perms::all must leave exactly
 * owner_all.
 */
#include <gtest/gtest.h>

#include "features/updater/package.hpp"
#include "updater/test_files.hpp"

namespace {

TEST(PackagePosix, TheTemporaryDirectoryIsTheUsersAlone) {
    const mvn::test::TempDirOverride tmp;
    const auto prepared = mvn::updater::prepare_installer(mvn::test::bytes_of("MZ program"));
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(std::filesystem::status(prepared->dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

}  // namespace
