/*
 * Tests loading and saving of the settings file with its single closeToTray member, each test in a
 * fresh folder with a random name. Loading takes the flag only from a whole, valid UTF-8 JSON
 * object whose closeToTray is a boolean, falls back to true in every other case, and leaves the
 * file untouched. Saving replaces the whole file with just that member, creates missing folders,
 * leaves no temporary behind and ignores places it cannot write. The last test checks the holder
 * object on its own.
 */
#include "features/settings/shell_settings.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using mvn::settings::load_shell_settings;
using mvn::settings::save_shell_settings;

namespace {

class SettingsDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("mvn-settings-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file() const { return dir_ / "shell-settings.json"; }
    // Writes the bytes exactly as given, with nothing added, so each case's file holds just its
    // own text.
    void write(const std::string& bytes) const {
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // File names in the folder, used to spot any temporary a save left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
        return found;
    }

    fs::path dir_;
};

TEST_F(SettingsDir, LoadReadsTheBooleanMemberAndOtherwiseDefaultsToTrue) {
    struct Case {
        std::string bytes;
        bool expected;
    };
    // Surrounding JSON white space and extra members are accepted. Anything after the object, a
    // non-boolean value, a different letter case in the name, a non-object, a cut-off text,
    // invalid UTF-8, a byte-order mark, a form feed or a NUL all give the default true. The
    // complete two-byte character \xc3\xa9 is accepted, while its first byte alone is not.
    const Case cases[] = {
        {R"({"closeToTray":false})", false},
        {R"({"closeToTray":true})", true},
        {R"({"closeToTray":false})" "\n", false},
        {" \t\r\n{ \"closeToTray\" : false } \t\r\n", false},
        {R"({"closeToTray":false,"theme":"dark","n":[1,2]})", false},
        {R"({"theme":"dark","closeToTray":false})", false},
        {R"({"closeToTray":false}x)", true},
        {R"({"closeToTray":false}})", true},
        {R"({"closeToTray":false}{})", true},
        {R"({"closeToTray":"false"})", true},
        {R"({"closeToTray":0})", true},
        {R"({"closeToTray":null})", true},
        {R"({"closeToTray":[false]})", true},
        {R"({"closeToTray":{}})", true},
        {R"({"closetotray":false})", true},
        {R"({})", true},
        {R"([{"closeToTray":false}])", true},
        {"false", true},
        {"", true},
        {"   ", true},
        {R"({"closeToTray":false)", true},
        {"{\"closeToTray\":false,\"x\":\"\xff\"}", true},   // not UTF-8
        {"{\"closeToTray\":false,\"x\":\"\xc3\"}", true},   // cut in the middle of a character
        {"{\"closeToTray\":false,\"x\":\"\xc3\xa9\"}", false},
        {"\xEF\xBB\xBF{\"closeToTray\":false}", true},      // a byte-order mark is not JSON
        {R"({"closeToTray":false})" "\f", true},          // form feed is not JSON white space
        {std::string(R"({"closeToTray":false})") + '\0', true},
    };
    for (const Case& c : cases) {
        write(c.bytes);
        EXPECT_EQ(load_shell_settings(file()), c.expected) << "file: " << c.bytes;
        // Reading back after every load shows that the file is never rewritten, even when it is
        // rejected.
        EXPECT_EQ(read(), c.bytes) << "loading never rewrites the file";
    }
}

TEST_F(SettingsDir, LoadWithoutAFileIsTrueAndCreatesNothing) {
    // A missing file and a missing parent folder both give true; names() then shows that nothing
    // was created.
    EXPECT_TRUE(load_shell_settings(file()));
    EXPECT_TRUE(load_shell_settings(dir_ / "missing" / "shell-settings.json"));
    EXPECT_TRUE(names().empty());
    fs::create_directory(file());  // a directory where the file should be cannot be read
    EXPECT_TRUE(load_shell_settings(file()));
}

TEST_F(SettingsDir, SaveWritesExactlyTheMemberAndReplacesTheWholeFile) {
    write(R"({"closeToTray":true,"theme":"dark","padding":"................................"})");
    save_shell_settings(file(), false);
    EXPECT_EQ(read(), R"({"closeToTray":false})");
    // {"closeToTray":false} is 21 bytes: the member's 13 quoted characters, a colon, five letters
    // and two braces. It has no trailing newline, and the shorter size shows that no tail of the
    // longer old file remains.
    EXPECT_EQ(fs::file_size(file()), 21u);
    EXPECT_FALSE(load_shell_settings(file()));

    save_shell_settings(file(), true);
    EXPECT_EQ(read(), R"({"closeToTray":true})");
    // With true the text is one letter shorter, so it is 20 bytes.
    EXPECT_EQ(fs::file_size(file()), 20u);
    EXPECT_TRUE(load_shell_settings(file()));
    EXPECT_EQ(names(), std::vector<std::string>{"shell-settings.json"}) << "no temporary file stays behind";
}

TEST_F(SettingsDir, SaveCreatesMissingDirectories) {
    const fs::path nested = dir_ / "a" / "b" / "shell-settings.json";
    save_shell_settings(nested, false);
    EXPECT_FALSE(load_shell_settings(nested));
}

TEST_F(SettingsDir, SaveIntoAPlaceThatCannotBeWrittenIsIgnored) {
    // A file where the directory should be: the directory cannot be created nor written.
    write(R"({"closeToTray":false})");
    // This path lies under a regular file, so its parent folder cannot be created.
    const fs::path blocked = file() / "shell-settings.json";
    save_shell_settings(blocked, true);
    EXPECT_FALSE(fs::exists(blocked));
    EXPECT_EQ(read(), R"({"closeToTray":false})");
    // Loading the path that was never written gives the default, true.
    EXPECT_TRUE(load_shell_settings(blocked));

    // A directory where the file should be: the write lands nowhere and leaves nothing behind.
    const fs::path occupied = dir_ / "occupied";
    fs::create_directories(occupied / "keep");
    // The target is a folder with content; the save must fail and leave the folder and its content
    // in place.
    save_shell_settings(occupied, false);
    EXPECT_TRUE(fs::is_directory(occupied / "keep"));
    // No name containing ".tmp" may remain in the folder after the failed save.
    for (const auto& name : names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The flag given to the constructor is read back, the setter changes what close_to_tray returns,
// and path() returns the path as given.
TEST(ShellSettings, HoldsThePathAndTheFlag) {
    mvn::settings::ShellSettings settings("/x/shell-settings.json", true);
    EXPECT_TRUE(settings.close_to_tray());
    settings.set_close_to_tray(false);
    EXPECT_FALSE(settings.close_to_tray());
    EXPECT_EQ(settings.path(), fs::path("/x/shell-settings.json"));
}

}  // namespace
