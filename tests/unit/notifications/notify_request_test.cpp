/*
 * Tests the pure checks on a notify request: title_ok, body_ok and canonical_ok each judge one
 * field, and check_request applies them in title, body, canonical order and reports only the first
 * failing message. Titles and bodies are counted in characters, not bytes or UTF-16 units: a title
 * holds at most 100 and needs something other than Unicode white space, and a body holds at most
 * 400 and may be empty. A canonical route must be an ASCII /o/ reference of at least two non-empty
 * segments and at most 512 bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "features/notifications/notify_request.hpp"

namespace {

using namespace mvn::notifications;

// unit may be a multi-byte UTF-8 character, so the cases can hit an exact character count with a
// larger byte count.
std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// 100 copies pass and 101 fail for every script; with the 4-byte emoji that means 400 bytes pass,
// so the limit is on characters.
TEST(NotifyRequest, TitleIsCountedInCharactersOfAnyScript) {
    // One character each: ASCII, Chinese (3 bytes), emoji (4 bytes, 2 UTF-16 units), Arabic,
    // Cyrillic, Devanagari.
    for (std::string_view ch : {"a", "中", "😀", "م", "ж", "क"}) {
        EXPECT_TRUE(title_ok(repeat(ch, 1))) << ch;
        EXPECT_TRUE(title_ok(repeat(ch, 100))) << ch;
        EXPECT_FALSE(title_ok(repeat(ch, 101))) << ch;
    }
}

// Leading and trailing white space is kept and counted: 2 spaces plus 98 letters make 100 and
// pass, plus 99 make 101 and fail.
TEST(NotifyRequest, TitleMustHoldMoreThanWhiteSpace) {
    const struct {
        std::string title;
        bool ok;
    } cases[] = {
        {"", false},
        {"   ", false},
        {"  \u3000 ", false},                 // spaces and an ideographic space
        {"\t\n\u00A0\u2028\u205F", false},
        {"\u200B", true},                     // zero-width space is not White_Space
        {"  hi", true},                       // leading spaces are kept and count
        {repeat(" ", 2) + repeat("x", 98), true},
        {repeat(" ", 2) + repeat("x", 99), false},
        {"x" + repeat("\u3000", 99), true},
        {"x" + repeat("\u3000", 100), false},  // trailing white space counts toward 100 too
        {repeat(" ", 101), false},
    };
    for (const auto& c : cases) EXPECT_EQ(title_ok(c.title), c.ok) << '"' << c.title << '"';
}

// As with the title, 400 Chinese or emoji characters pass whatever their byte count and 401 fail;
// white space alone is a valid body.
TEST(NotifyRequest, BodyIsAtMost400CharactersAndMayBeEmpty) {
    EXPECT_TRUE(body_ok(""));
    EXPECT_TRUE(body_ok("   "));
    EXPECT_TRUE(body_ok(repeat("a", 400)));
    EXPECT_FALSE(body_ok(repeat("a", 401)));
    EXPECT_TRUE(body_ok(repeat("文", 400)));  // 1200 bytes
    EXPECT_FALSE(body_ok(repeat("文", 401)));
    EXPECT_TRUE(body_ok(repeat("😀", 400)));
    EXPECT_FALSE(body_ok(repeat("😀", 401)));
}

// Segments take only ASCII letters, digits and - _ . ~, and may not hold "..", an escape, a query
// or a fragment; the length limit is in bytes: "/o/a/" is 5 bytes, so 507 more make 512 and pass.
TEST(NotifyRequest, CanonicalIsAnObjectReference) {
    const struct {
        std::string ref;
        bool ok;
    } cases[] = {
        {"/o/a/b", true},
        {"/o/a/b/c", true},
        {"/o/task/42", true},
        {"/o/doc/7/rev", true},
        {"/o/A-z_0.9~/x", true},
        {"/o/a", false},
        {"/o/task", false},
        {"/o/a/", false},
        {"/o//b", false},
        {"/o/a//b", false},
        {"o/a/b", false},
        {"/x/a/b", false},
        {"/O/a/b", false},
        {"//o/a/b", false},
        {"/o/", false},
        {"", false},
        {"/o/a b/c", false},
        {"/o/a/%41", false},
        {"/o/a..b/c", false},
        {"/o/../b", false},
        {"/o/a/b?x=1", false},
        {"/o/a/b#f", false},
        {"/o/a\\b/c", false},
        {"/o/caf\xC3\xA9/1", false},  // non-ASCII letter
        {std::string("/o/a/b\0c", 8), false},
        {"/o/a/" + repeat("b", 507), true},   // 512 bytes
        {"/o/a/" + repeat("b", 508), false},  // 513 bytes, otherwise well formed
    };
    for (const auto& c : cases) EXPECT_EQ(canonical_ok(c.ref), c.ok) << c.ref;
}

// A blank or too long title hides a long body and a bad canonical; an empty canonical string is
// checked and refused, unlike an absent one.
TEST(NotifyRequest, ReportsTheFirstFailingCheckInOrder) {
    const std::string long_title = repeat("t", 101), long_body = repeat("b", 401);
    const struct {
        NotifyRequest request;
        std::string_view message;  // empty: accepted
    } cases[] = {
        {{"标题", "", std::nullopt}, ""},
        {{"标题", "正文", "/o/task/42"}, ""},
        {{" ", long_body, "bad"}, title_message},
        {{long_title, long_body, "bad"}, title_message},
        {{"t", long_body, "bad"}, body_message},
        {{"t", "b", "bad"}, canonical_message},
        {{"t", "b", ""}, canonical_message},
    };
    for (const auto& c : cases) {
        const auto checked = check_request(c.request);
        // On success the compared text is an empty view, which matches the cases that expect
        // acceptance.
        EXPECT_EQ(checked ? std::string_view() : checked.error(), c.message) << c.request.title;
    }
}

}  // namespace
