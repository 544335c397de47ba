/*
 * Checks how an update manifest is read from parsed JSON and how the entry for one platform is
 * picked from it. read_manifest validates the whole document and takes the version from "version"
 * or "name"; find_platform_entry then walks the keys made by platform_keys, most specific first. A
 * flat manifest stands for every platform, while a "platforms" object is used in place of the flat
 * members and yields no entry when no key matches.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/updater/manifest.hpp"
#include "features/updater/platform.hpp"

namespace {

using namespace mvn::updater;
using nlohmann::json;

TEST(Manifest, ReadsValidManifests) {
    struct Case {
        const char* text;
        const char* version;
        const char* url;  // the entry for windows-x86_64-nsis, nullptr when there is none
    };
    // One or more leading lowercase "v" are dropped, "name" stands in for "version", extra or null
    // optional members are accepted, and a kind-specific key beats the bare target-arch key.
    const Case cases[] = {
        {R"({"version":"1.2.0","url":"https://d.example/a.exe","signature":"S"})", "1.2.0", "https://d.example/a.exe"},
        {R"({"version":"v1.2.0","url":"https://d.example/a.exe","signature":"S"})", "1.2.0", "https://d.example/a.exe"},
        {R"({"version":"vv1.2.0","url":"https://d.example/a.exe","signature":"S"})", "1.2.0", "https://d.example/a.exe"},
        {R"({"name":"1.3.0-beta.1+7","url":"https://d.example/a.exe","signature":"S"})", "1.3.0-beta.1+7", "https://d.example/a.exe"},
        {R"({"version":"1.2.0","notes":"n","pub_date":"2024-05-01T12:30:00Z","url":"https://d.example/a.exe","signature":"S","extra":[1]})",
         "1.2.0", "https://d.example/a.exe"},
        // platforms wins over the flat members, which are then not looked at
        {R"({"version":"1.2.0","url":7,"platforms":{"windows-x86_64":{"url":"https://d.example/b.exe","signature":"S"}}})",
         "1.2.0", "https://d.example/b.exe"},
        {R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://d.example/b.exe","signature":"S"},
                                            "windows-x86_64-nsis":{"url":"https://d.example/c.exe","signature":"S"}}})",
         "1.2.0", "https://d.example/c.exe"},
        {R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://d.example/l","signature":"S"}}})", "1.2.0", nullptr},
        {R"({"version":"1.2.0","platforms":{}})", "1.2.0", nullptr},
        {R"({"version":"1.2.0","notes":null,"pub_date":null,"url":"https://d.example/a.exe","signature":"S"})", "1.2.0",
         "https://d.example/a.exe"},
    };
    // For nsis the keys are "windows-x86_64-nsis" then "windows-x86_64".
    const auto keys = platform_keys({"windows", "x86_64", "nsis"});
    for (const auto& c : cases) {
        const auto m = read_manifest(json::parse(c.text));
        ASSERT_TRUE(m) << c.text << ": " << m.error();
        EXPECT_EQ(m->version.to_string(), c.version) << c.text;
        // A flat manifest always yields an entry; a platforms object without a matching key yields
        // none.
        const auto entry = find_platform_entry(*m, keys);
        EXPECT_EQ(entry.has_value(), c.url != nullptr) << c.text;
        if (entry && c.url) {
            EXPECT_EQ(entry->url, c.url) << c.text;
        }
    }
}

TEST(Manifest, RefusesInvalidManifests) {
    // Refused: a non-object, a version that is missing, not three-part, led by "V" or a space, or
    // not a string; flat members lacking url or signature; a url that is not a URL; a pub_date
    // that is not a full timestamp; non-string notes; non-object platforms; and an incomplete
    // entry under any platform key.
    const char* invalid[] = {
        R"([])",
        R"({"url":"https://d.example/a.exe","signature":"S"})",                             // no version
        R"({"version":"1.2","url":"https://d.example/a.exe","signature":"S"})",
        R"({"version":"V1.2.0","url":"https://d.example/a.exe","signature":"S"})",
        R"({"version":" 1.2.0","url":"https://d.example/a.exe","signature":"S"})",
        R"({"version":120,"url":"https://d.example/a.exe","signature":"S"})",
        R"({"version":"1.2.0","url":"https://d.example/a.exe"})",                          // flat without signature
        R"({"version":"1.2.0","signature":"S"})",                                          // flat without url
        R"({"version":"1.2.0","url":"not a url","signature":"S"})",
        R"({"version":"1.2.0","pub_date":"yesterday","url":"https://d.example/a.exe","signature":"S"})",
        R"({"version":"1.2.0","pub_date":"2024-05-01","url":"https://d.example/a.exe","signature":"S"})",
        R"({"version":"1.2.0","notes":5,"url":"https://d.example/a.exe","signature":"S"})",
        R"({"version":"1.2.0","platforms":[]})",
        R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://d.example/b.exe"}}})",
        R"({"version":"1.2.0","platforms":{"windows-x86_64":{"signature":"S"}}})",
        // an entry of another platform is checked too
        R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://d.example/b.exe","signature":"S"},"linux-x86_64":{}}})",
    };
    for (const char* text : invalid) EXPECT_FALSE(read_manifest(json::parse(text))) << text;
}

TEST(PlatformKeys, JoinTargetArchAndKind) {
    EXPECT_EQ(platform_keys({"windows", "x86_64", "nsis"}), (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
    EXPECT_EQ(platform_keys({"windows", "x86_64", "msi"}), (std::vector<std::string>{"windows-x86_64-msi", "windows-x86_64"}));
    // An "unknown" kind adds no kind-specific key.
    EXPECT_EQ(platform_keys({"windows", "x86_64", "unknown"}), std::vector<std::string>{"windows-x86_64"});
}

}  // namespace
