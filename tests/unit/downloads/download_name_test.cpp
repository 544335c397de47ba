// The names downloads are saved under, and where they may come from.
#include "features/downloads/download_name.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>

#include "features/downloads/downloads.hpp"

namespace fs = std::filesystem;
using namespace mvn::downloads;

namespace {

TEST(DownloadName, NamesInsideTheFolderPassAndOthersAreRefused) {
    // Length is limited to 255 (256 fails); non-ASCII UTF-8 passes but an invalid 0xFF byte fails;
    // slashes, backslashes, a drive colon, line breaks and NUL are refused, while leading or inner
    // dots pass. The NUL name is built with an explicit length of 8, because a plain literal would
    // stop at the NUL and test only "nul".
    const std::pair<std::string, bool> cases[] = {
        {"report.pdf", true},       {"报告 2026.xlsx", true},   {".profile", true},
        {"a..b.txt", true},         {"", false},                {".", false},
        {"..", false},              {"../escape.txt", false},   {"dir/file.txt", false},
        {"/etc/passwd", false},     {"..\\escape.txt", false},  {"C:evil.exe", false},
        {"name\nline.txt", false},  {std::string("nul\0.txt", 8), false}, {std::string(256, 'a'), false},
        {std::string(255, 'a'), true}, {"bad\xff.txt", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(checked_download_name(name).has_value(), ok) << name;
}

TEST(DownloadName, TheNumberGoesBeforeTheLastExtension) {
    const std::tuple<const char*, int, const char*> cases[] = {
        {"report.pdf", 1, "report (1).pdf"},
        {"archive.tar.gz", 2, "archive.tar (2).gz"},
        {"README", 3, "README (3)"},
        {".profile", 1, ".profile (1)"},
    };
    // Only the last extension moves: archive.tar.gz with 2 gives archive.tar (2).gz, while a name
    // whose only dot leads, as in .profile, is numbered at its end.
    for (auto [name, n, numbered] : cases) EXPECT_EQ(numbered_name(name, n), numbered);
}

TEST(DownloadName, AFreeNameSkipsFilesAndPartialFilesInTheFolder) {
    std::random_device random;
    // The random suffix keeps concurrent runs from sharing one folder.
    const fs::path dir = fs::temp_directory_path() / ("mvn-downloads-" + std::to_string(random()));
    fs::create_directories(dir);
    for (const char* existing : {"a.txt", "a (1).txt.part", "b.txt.part"}) std::ofstream(dir / existing) << "x";
    // Only exact names are looked up here, so the results below show free_name also asking about
    // each candidate with .part added.
    auto taken = [&](const std::string& name) { return fs::exists(dir / name); };
    // a.txt and the partial a (1).txt.part use up the plain name and number 1, giving a (2).txt;
    // b.txt.part alone pushes b.txt to b (1).txt, and c.txt is free as given.
    EXPECT_EQ(free_name("a.txt", taken), "a (2).txt");
    EXPECT_EQ(free_name("b.txt", taken), "b (1).txt");
    EXPECT_EQ(free_name("c.txt", taken), "c.txt");
    fs::remove_all(dir);
}

TEST(DownloadSource, OnlyTheServicesHostsAndLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"https://app.murmelvane.com/files/a.pdf", true},
        {"https://cdn.murmelvane.com/a.pdf", true},
        {"http://127.0.0.1:3007/download/a.txt", true},
        {"blob:http://127.0.0.1:3007/5f0c", true},
        {"https://murmelvane.com.evil.example/a.pdf", false},
        {"https://evil.example/a.pdf", false},
        {"blob:https://evil.example/5f0c", false},
        {"data:text/plain,hello", false},
        {"file:///etc/passwd", false},
        {"ftp://app.murmelvane.com/a", false},
    };
    // Hosts pass as the domain or a subdomain, so a name that merely starts with the domain fails;
    // a blob URL is judged by the origin inside it, and ftp fails even on a trusted host, so the
    // scheme counts here.
    for (auto [url, ok] : cases) EXPECT_EQ(download_allowed(url, "murmelvane.com"), ok) << url;
}

}  // namespace
