#include <gtest/gtest.h>

#include <string>

#include "util/diagnostic.hpp"

namespace mvn::util {
namespace {

TEST(Diagnostic, OneLineBehindThePrefix) {
    const std::pair<std::string, std::string> cases[] = {
        {"更新检查失败（可忽略）：timeout", "[shell] 更新检查失败（可忽略）：timeout"},
        {"a\nb", "[shell] a b"},
        {"Access is denied.\r\n", "[shell] Access is denied.  "},
        {"", "[shell] "},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(diagnostic_line(text), line) << text;
}

TEST(Diagnostic, WrittenAsOneLineOnStandardError) {
    testing::internal::CaptureStderr();
    write_diagnostic("first\nsecond");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[shell] first second\n");
}

}  // namespace
}  // namespace mvn::util
