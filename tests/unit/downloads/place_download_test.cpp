// A complete download renamed into the folder: a file that takes the name after it was chosen
// (another program, another download) is kept whole, on both platforms' rename.
#include "features/downloads/place_download.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "os/rename_no_replace.hpp"

namespace fs = std::filesystem;
using namespace mvn;

namespace {

class PlaceDownload : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("mvn-place-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / fs::u8path(name), std::ios::binary) << text; }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / fs::u8path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& name) { return fs::exists(dir_ / fs::u8path(name)); }

    fs::path dir_;
};

TEST_F(PlaceDownload, RenameWithoutReplacingLeavesATakenNameAlone) {
    write("a.part", "ours");
    write("a.txt", "theirs");
    auto renamed = os::rename_no_replace(dir_ / "a.part", dir_ / "a.txt");
    ASSERT_TRUE(renamed) << renamed.error();
    EXPECT_FALSE(*renamed);
    EXPECT_EQ(read("a.txt"), "theirs");
    EXPECT_EQ(read("a.part"), "ours");

    renamed = os::rename_no_replace(dir_ / "a.part", dir_ / "b.txt");
    ASSERT_TRUE(renamed) << renamed.error();
    EXPECT_TRUE(*renamed);
    EXPECT_EQ(read("b.txt"), "ours");
    EXPECT_FALSE(exists("a.part"));
}

// The name is checked, found free, and a file appears under it before the rename: the download
// goes to the next name and the file that came in between keeps its content.
TEST_F(PlaceDownload, AFileThatTookTheNameAfterTheCheckIsKeptAndTheDownloadTakesTheNext) {
    write("报告.pdf.part", "download");
    bool appeared = false;
    auto taken = [&](const std::string& name) {
        if (name == "报告.pdf" && !appeared) {
            appeared = true;
            write(name, "arrived meanwhile");
            return false;  // it was free when looked at
        }
        return exists(name);
    };
    auto placed = downloads::place_download(dir_ / fs::u8path("报告.pdf.part"), dir_, "报告.pdf", taken);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(*placed, "报告 (1).pdf");
    EXPECT_EQ(read("报告.pdf"), "arrived meanwhile");
    EXPECT_EQ(read("报告 (1).pdf"), "download");
    EXPECT_FALSE(exists("报告.pdf.part"));
}

TEST_F(PlaceDownload, TakenNamesAreSkippedAndAMissingPartialFileIsAnError) {
    write("r.txt", "old");
    write("r (1).txt.part", "another download");
    write("r.txt.part", "new");
    auto placed = downloads::place_download(dir_ / "r.txt.part", dir_, "r.txt", [&](const std::string& n) { return exists(n); });
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(*placed, "r (2).txt");
    EXPECT_EQ(read("r.txt"), "old");
    EXPECT_EQ(read("r (2).txt"), "new");

    placed = downloads::place_download(dir_ / "gone.part", dir_, "gone", [&](const std::string& n) { return exists(n); });
    EXPECT_FALSE(placed);
}

}  // namespace
