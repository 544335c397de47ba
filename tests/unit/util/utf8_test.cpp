#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "util/utf8.hpp"

namespace {

using mvn::util::is_white_space;
using mvn::util::next_scalar;
using mvn::util::scalar_count;
using mvn::util::trim_white_space;

TEST(Utf8, CountsScalarValuesNotBytes) {
    const struct {
        std::string_view text;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9t\xC3\xA9", 3},           // été
        {"\xE4\xBD\xA0\xE5\xA5\xBD", 2},    // 你好
        {"\xF0\x9F\x98\x80x", 2},           // U+1F600 then x: one scalar, two UTF-16 units
        {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", 5},  // مرحبا
        {"a\xFF" "b", 3},                   // a stray byte counts as one replacement
        {"\xE4\xBD", 2},                    // truncated sequence: each byte on its own
        {"\xC0\x80", 2},                    // overlong NUL is not accepted
        {"\xED\xA0\x80", 3},                // an encoded surrogate is not a scalar value
        {"\xF4\x90\x80\x80", 4},            // past U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(scalar_count(c.text), c.count) << c.text;
}

TEST(Utf8, DecodesAndAdvances) {
    std::string_view text = "a\xE3\x80\x80\xF0\x9F\x98\x80\xFF";
    EXPECT_EQ(next_scalar(text), U'a');
    EXPECT_EQ(next_scalar(text), U'\u3000');
    EXPECT_EQ(next_scalar(text), U'\U0001F600');
    EXPECT_EQ(next_scalar(text), mvn::util::replacement_character);
    EXPECT_TRUE(text.empty());
}

TEST(Utf8, WhiteSpaceIsTheUnicodeProperty) {
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005,
                       0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    // Look-alikes that are not White_Space: zero-width space and joiner, BOM, Mongolian vowel
    // separator, information separators, NUL.
    for (char32_t c : {0x00, 0x08, 0x0E, 0x1C, 0x1F, 0x180E, 0x200B, 0x200D, 0x2060, 0xFEFF, 0x3001})
        EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Utf8, TrimsWhiteSpaceAtBothEndsOnly) {
    const struct {
        std::string_view text;
        std::string_view trimmed;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \xE3\x80\x80 \t\n", ""},                                  // spaces and U+3000
        {"\xC2\xA0" "a b\xE2\x80\xAF", "a b"},                       // NBSP ... NNBSP
        {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},                    // ZWSP is kept
        {"\xE3\x80\x80\xE4\xBD\xA0\xE3\x80\x80", "\xE4\xBD\xA0"},    // 　你　
        {"x\xFF ", "x\xFF"},                                         // stray byte is not space
        {"\x85", "\x85"},  // a lone continuation byte is not U+0085
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
