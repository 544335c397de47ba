// The system's Program Files folders, as the known-folder calls give them.
#include <gtest/gtest.h>

#include "features/updater/install_scope.hpp"

namespace {

TEST(InstallScopeWin, ProgramFilesFoldersAreAbsoluteAndCoverTheMsisFolder) {
    const auto roots = mvn::updater::program_files_folders();
    ASSERT_FALSE(roots.empty());
    for (const auto& root : roots) EXPECT_TRUE(root.is_absolute()) << root;
    EXPECT_TRUE(mvn::updater::inside_any_folder(roots.front() / "Murmelvane" / "murmelvane.exe", roots));
    EXPECT_EQ(roots.front().filename(), "Program Files");
}

}  // namespace
