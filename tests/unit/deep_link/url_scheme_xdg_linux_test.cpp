// The link handler's desktop entry and its place in mimeapps.list.
#include <gmock/gmock.h>

#include "features/deep_link/url_scheme.hpp"
#include "support/scratch.hpp"

namespace mvn::test {

namespace {

mvn::deep_link::XdgSchemeFiles files_in(const TempDir& dir) {
    return {dir / "data" / "applications", dir / "config" / "mimeapps.list"};
}

}  // namespace

TEST(UrlSchemeXdg, WritesTheHandlerAndMakesItTheDefault) {
    TempDir dir;
    // The scheme list yields one desktop entry with one MimeType item per scheme, and the install
    // path holds a space to show it stays one quoted Exec argument.
    auto done = mvn::deep_link::register_url_schemes_xdg(files_in(dir), "com.murmelvane.desktop", "Murmelvane",
                                                   "/opt/Murmel vane/murmelvane", {"murmelvane", "mvn"});
    ASSERT_TRUE(done) << done.error();
    // The file name is the id with .desktop appended even though the id already ends in .desktop;
    // Exec ends in %u so the opened link arrives as one URL argument.
    EXPECT_EQ(read_file(dir / "data/applications/com.murmelvane.desktop.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Murmelvane\n"
              "Exec=\"/opt/Murmel vane/murmelvane\" %u\n"
              "MimeType=x-scheme-handler/murmelvane;x-scheme-handler/mvn;\n"
              "NoDisplay=true\n"
              "Terminal=false\n");
    // With no list beforehand the file is created holding only the default group, one line per
    // scheme in the order given.
    EXPECT_EQ(read_file(dir / "config/mimeapps.list"),
              "[Default Applications]\n"
              "x-scheme-handler/murmelvane=com.murmelvane.desktop.desktop\n"
              "x-scheme-handler/mvn=com.murmelvane.desktop.desktop\n");
}

TEST(UrlSchemeXdg, KeepsTheRestOfMimeappsList) {
    TempDir dir;
    std::filesystem::create_directories(dir / "config");
    write_file(dir / "config/mimeapps.list",
               "# mine\n"
               "[Added Associations]\n"
               "x-scheme-handler/murmelvane=other.desktop;\n"
               "\n"
               "[Default Applications]\n"
               "text/html=firefox.desktop\n"
               "x-scheme-handler/murmelvane = old.desktop\n"
               "\n"
               "[Removed Associations]\n"
               "image/png=gimp.desktop;\n");
    ASSERT_TRUE(mvn::deep_link::register_url_schemes_xdg(files_in(dir), "com.murmelvane.desktop", "Murmelvane", "/m",
                                                   {"murmelvane"}));
    // Only the key inside the default group is replaced, and it is written back without the
    // spaces; the comment, blank lines, the same key in the added group and the later group stay
    // as they were.
    EXPECT_EQ(read_file(dir / "config/mimeapps.list"),
              "# mine\n"
              "[Added Associations]\n"
              "x-scheme-handler/murmelvane=other.desktop;\n"
              "\n"
              "[Default Applications]\n"
              "text/html=firefox.desktop\n"
              "x-scheme-handler/murmelvane=com.murmelvane.desktop.desktop\n"
              "\n"
              "[Removed Associations]\n"
              "image/png=gimp.desktop;\n");

    // A list without the group gets it at the end.
    write_file(dir / "config/mimeapps.list", "[Added Associations]\ntext/plain=gedit.desktop;\n");
    ASSERT_TRUE(mvn::deep_link::register_url_schemes_xdg(files_in(dir), "com.murmelvane.desktop", "Murmelvane", "/m",
                                                   {"murmelvane"}));
    // A blank line separates the old text from the appended group.
    EXPECT_EQ(read_file(dir / "config/mimeapps.list"),
              "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
              "[Default Applications]\nx-scheme-handler/murmelvane=com.murmelvane.desktop.desktop\n");
}

TEST(UrlSchemeXdg, AFileThatCannotBeWrittenFails) {
    TempDir dir;
    // A plain file where the data directory belongs makes creating the applications directory
    // fail.
    write_file(dir / "data", "");  // where the applications directory's parent belongs
    auto done = mvn::deep_link::register_url_schemes_xdg(files_in(dir), "com.murmelvane.desktop", "Murmelvane", "/m",
                                                   {"murmelvane"});
    ASSERT_FALSE(done);
    // Either code is accepted, since a plain file on the path can be reported as already existing
    // or as not a directory.
    EXPECT_THAT(done.error(), testing::MatchesRegex(".* \\(os error (17|20)\\)"));
    // The list stays uncreated, so the failure on the desktop entry ends the call before
    // mimeapps.list is touched.
    EXPECT_FALSE(std::filesystem::exists(dir / "config/mimeapps.list"));
}

}  // namespace mvn::test
