// Update packages on their way to disk.
#include <gtest/gtest.h>

#include <optional>

#include "features/updater/package.hpp"
#include "updater/test_files.hpp"

namespace {

using namespace mvn::updater;
using mvn::test::bytes_of;
using mvn::test::read_text;
using mvn::test::make_zip;

// Each test gets its own empty system temporary directory through tmp_, so anything
// prepare_installer leaves behind shows up there and nothing from an earlier test does.
class PackageTest : public ::testing::Test {
protected:
    // Counts only the direct children of the temporary directory, which is where prepare_installer
    // creates its per-installer directory; a failed call must leave this at zero.
    std::size_t entries_in_tmp() const {
        return std::distance(std::filesystem::directory_iterator(tmp_.path()), std::filesystem::directory_iterator());
    }
    mvn::test::TempDirOverride tmp_;
};

// The kind comes from the leading bytes alone: inputs one byte short of a full signature, the
// empty input and unknown signatures all give no kind.
TEST(PackageKind, ByMagicBytes) {
    const std::pair<std::vector<std::uint8_t>, std::optional<PackageKind>> cases[] = {
        {{0x50, 0x4B, 0x03, 0x04, 0}, PackageKind::zip},
        {{0x50, 0x4B, 0x05, 0x06}, PackageKind::zip},
        {{0x50, 0x4B, 0x07, 0x08}, PackageKind::zip},
        {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}, PackageKind::zip},
        {{0x4D, 0x5A}, PackageKind::program},
        {{0x4D, 0x5A, 0x90, 0x00}, PackageKind::program},
        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}, PackageKind::windows_installer},
        {{}, std::nullopt},
        {{0x4D}, std::nullopt},
        {{0x50, 0x4B, 0x03}, std::nullopt},
        {{0x50, 0x4B, 0x01, 0x02}, std::nullopt},
        {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x05, 0x06}, std::nullopt},
        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A}, std::nullopt},
        {{0x7F, 'E', 'L', 'F'}, std::nullopt},
    };
    for (const auto& [bytes, kind] : cases) {
        const auto k = package_kind(bytes);
        // The result is turned into a std::optional so that a failed detection compares equal to
        // nullopt in the expected column.
        EXPECT_EQ(k ? std::optional(*k) : std::nullopt, kind) << testing::PrintToString(bytes);
    }
}

// Two calls must give two different directories, both directly under the temporary directory, and
// the file's extension follows the detected kind rather than any name.
TEST_F(PackageTest, WritesAnInstallerIntoANewPrivateDirectory) {
    const auto exe = bytes_of("MZ program");
    const auto msi = std::vector<std::uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 1, 2, 3};
    const auto a = prepare_installer(exe);
    const auto b = prepare_installer(msi);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->dir, b->dir);
    EXPECT_TRUE(std::filesystem::equivalent(a->dir.parent_path(), tmp_.path()));
    EXPECT_EQ(a->kind, InstallerKind::program);
    EXPECT_EQ(a->file.extension(), ".exe");
    EXPECT_EQ(read_text(a->file), "MZ program");
    EXPECT_EQ(b->kind, InstallerKind::windows_installer);
    EXPECT_EQ(b->file.extension(), ".msi");
    // Only the size is compared here because the bytes of this input are not text.
    EXPECT_EQ(read_text(b->file).size(), msi.size());
}

// Only a top-level entry is taken as the installer: nested ones such as docs/x.exe are passed
// over, an upper-case extension still counts, and a stored entry works like a deflated one.
TEST_F(PackageTest, TakesTheTopLevelInstallerOfAnArchive) {
    struct Case {
        std::vector<mvn::test::ZipEntry> entries;
        const char* installer;  // file name within the directory
        InstallerKind kind;
    };
    const Case cases[] = {
        {{{"README.txt", "read me"}, {"murmelvane-setup.exe", "MZ in zip"}}, "murmelvane-setup.exe", InstallerKind::program},
        {{{"README.txt", "stored"}, {"murmelvane-setup.exe", "MZ stored", false}}, "murmelvane-setup.exe", InstallerKind::program},
        {{{"docs/", ""}, {"docs/x.exe", "MZ nested"}, {"Setup.MSI", "msi"}}, "Setup.MSI", InstallerKind::windows_installer},
    };
    for (const auto& c : cases) {
        const auto prepared = prepare_installer(make_zip(c.entries));
        ASSERT_TRUE(prepared) << prepared.error();
        EXPECT_EQ(prepared->file, prepared->dir / c.installer);
        EXPECT_EQ(prepared->kind, c.kind);
    }
    const auto readme = prepare_installer(make_zip({{"README.txt", "read me"}, {"murmelvane-setup.exe", "MZ in zip"}}));
    // The other top-level entries are extracted next to the installer as well.
    EXPECT_EQ(read_text(readme->file), "MZ in zip");
    EXPECT_EQ(read_text(readme->dir / "README.txt"), "read me");
    // Larger than the readers' buffers, compressed and not.
    std::string big = "MZ";
    // Grows the text until it reaches 700 << 10 = 716800 bytes; the numbers vary from line to
    // line, so the deflated form stays large too.
    for (int i = 0; big.size() < (700 << 10); ++i) big += std::to_string(i * 7919 % 100003) + (i % 13 ? "," : "\n");
    for (bool deflate : {true, false}) {
        const auto large = prepare_installer(make_zip({{"setup.exe", big, deflate}}));
        ASSERT_TRUE(large) << large.error();
        EXPECT_TRUE(read_text(large->file) == big);
    }
}

// Every refused archive must leave the temporary directory empty; the cases cover no installer, an
// installer only in a subdirectory, a wrong extension, and names that climb out with "..", are
// absolute, use a backslash or carry a drive prefix.
TEST_F(PackageTest, FailsWithoutLeavingAnythingBehind) {
    const std::vector<mvn::test::ZipEntry> archives[] = {
        {{"README.txt", "no installer here"}},
        {{"sub/", ""}, {"sub/setup.exe", "MZ only nested"}},
        {{"setup.exe.txt", "MZ"}},
        {{"README.txt", "x"}, {"../escaped.exe", "MZ"}},
        {{"../../escaped.exe", "MZ"}},
        {{"/tmp/absolute.exe", "MZ"}},
        {{"..\\escaped.exe", "MZ"}},
        {{"C:escaped.exe", "MZ"}},
        {{"./a/../setup.exe", "MZ"}},  // ".." is refused even where it would stay inside
    };
    for (const auto& entries : archives) {
        const auto prepared = prepare_installer(make_zip(entries));
        EXPECT_FALSE(prepared) << entries.back().name;
        EXPECT_EQ(entries_in_tmp(), 0u) << entries.back().name;
    }
    // An escaping entry would land one level above the temporary directory, so that place must
    // still be empty.
    EXPECT_FALSE(std::filesystem::exists(tmp_.path().parent_path() / "escaped.exe"));
    const auto unknown = prepare_installer(bytes_of("#!/bin/sh\n"));
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().find("invalid package format"), std::string::npos);
    // A zip signature followed by no valid archive structure is refused, not treated as an empty
    // archive.
    EXPECT_FALSE(prepare_installer(bytes_of("PK\x03\x04 but nothing else")));
    for (bool deflate : {true, false}) {
        auto damaged = make_zip({{"setup.exe", "MZ the installer, damaged on the way", deflate}});
        // The local header is 30 bytes and the name "setup.exe" adds 9, so the entry's data starts
        // at byte 39 and byte 40 is its second byte.
        damaged[40] ^= 0x20;  // within the entry's data
        EXPECT_FALSE(prepare_installer(damaged)) << (deflate ? "deflated" : "stored");
    }
    // Checked once more after the damaged archives, which must also leave nothing behind.
    EXPECT_EQ(entries_in_tmp(), 0u);
}

}  // namespace
