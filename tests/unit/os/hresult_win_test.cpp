// The text of a failed COM call: the system's words, or the known meaning where it has none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os/hresult_win.hpp"

namespace {

TEST(HresultText, GivesAMeaningAndTheCodeInHex) {
    const struct {
        unsigned long code;
        const char* meaning;  // null: the system's own words, whatever they are
    } cases[] = {
        {0x80040154, "Class not registered"},  // Wine's answer for the toast classes; no system text there
        {0x80004002, nullptr},
        {0x80070005, nullptr},
        {0x8BADF00D, "Unknown error"},
    };
    for (const auto& c : cases) {
        const std::string text = mvn::os::hresult_text(long(c.code));
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, " (os error 0x%08lX)", c.code);
        ASSERT_TRUE(text.ends_with(suffix)) << text;
        const std::string meaning = text.substr(0, text.size() - std::strlen(suffix));
        EXPECT_FALSE(meaning.empty()) << text;
        EXPECT_EQ(meaning.find('\n'), std::string::npos) << text;
        if (c.meaning) EXPECT_EQ(meaning, c.meaning) << text;
        else EXPECT_NE(meaning, "Unknown error") << text;
    }
}

}  // namespace
