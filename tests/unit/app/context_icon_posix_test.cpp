#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "webshell/context_data.hpp"
#include "source_paths.hpp"

namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// ImageMagick decodes the first image of icon.ico independently of the generator.
TEST(Context, DefaultIconMatchesImageMagicksDecoding) {
    const auto& icon = mvn::webshell::context_data().default_icon_rgba;
    const std::string expected = run("convert '" MVN_SOURCE_DIR "/icons/icon.ico[0]' -depth 8 rgba:-");
    ASSERT_EQ(expected.size(), 4096u);
    ASSERT_EQ(icon.size(), 4096u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), icon.begin(),
                           [](char a, std::uint8_t b) { return std::uint8_t(a) == b; }));
}

}  // namespace
