// Which program paths count as installed for all users of the machine.
#include <gtest/gtest.h>

#include <vector>

#include "features/updater/install_scope.hpp"

namespace {

using mvn::updater::inside_any_folder;
namespace fs = std::filesystem;

// An absolute path on this system ("/" or "C:\" before the parts).
fs::path at_root(const std::string& rest) { return fs::current_path().root_path() / fs::path(rest).make_preferred(); }

TEST(InstallScope, ProgramFilesFoldersByWholeComponentsWithoutCase) {
    const std::vector<fs::path> roots = {at_root("Program Files"), at_root("Program Files (x86)/")};
    struct Case {
        fs::path program;
        bool inside;
    };
    const Case cases[] = {
        {at_root("Program Files/Murmelvane/murmelvane.exe"), true},
        {at_root("PROGRAM FILES/murmelvane/Murmelvane.exe"), true},  // Windows names ignore case
        {at_root("Program Files (x86)/Murmelvane/murmelvane.exe"), true},
        {at_root("Program Files/./Murmelvane/../Murmelvane/murmelvane.exe"), true},
        // The per-user installation and look-alike folders.
        {at_root("Users/ann/AppData/Local/Programs/Murmelvane/murmelvane.exe"), false},
        {at_root("Program Files Old/Murmelvane/murmelvane.exe"), false},
        {at_root("Program FilesX/murmelvane.exe"), false},
        {at_root("Program Files/../Users/ann/murmelvane.exe"), false},
        {at_root("Program Files"), false},  // the folder itself is not a program inside it
        {fs::path("Program Files/Murmelvane/murmelvane.exe"), false},  // relative: not placed at all
        {fs::path(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(inside_any_folder(c.program, roots), c.inside) << c.program;
    EXPECT_FALSE(inside_any_folder(at_root("Program Files/Murmelvane/murmelvane.exe"), {}));
    const std::vector<fs::path> unusable = {fs::path(), fs::path("Program Files")};
    EXPECT_FALSE(inside_any_folder(at_root("Program Files/Murmelvane/murmelvane.exe"), unusable));
}

}  // namespace
