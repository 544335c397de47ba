// The hand-over text of a second start, both ways.
#include <gtest/gtest.h>

#include "features/deep_link/handover_payload.hpp"

namespace mvn::test {

using mvn::deep_link::decode_handover;
using mvn::deep_link::encode_handover;

// Each argument follows a bar with no escaping, so an empty directory leaves the text starting
// with a bar.
TEST(HandoverPayload, EncodesDirectoryThenEachArgumentAfterABar) {
    EXPECT_EQ(encode_handover("/home/u", {"/usr/bin/murmelvane", "murmelvane://o/chat/42"}),
              "/home/u|/usr/bin/murmelvane|murmelvane://o/chat/42");
    EXPECT_EQ(encode_handover("", {"/usr/bin/murmelvane"}), "|/usr/bin/murmelvane");
}

// The text is split on every bar: the first field is the directory and the rest are arguments. A
// trailing bar adds an empty argument, text after the first NUL is dropped, and invalid UTF-8
// bytes are replaced while valid text is kept.
TEST(HandoverPayload, DecodesWhatASecondStartSent) {
    const struct {
        std::string data;
        std::string directory;
        std::vector<std::string> args;
    } cases[] = {
        {"/home/u|/usr/bin/murmelvane|--autostart", "/home/u", {"/usr/bin/murmelvane", "--autostart"}},
        {"C:\\Users\\u|C:\\m.exe", "C:\\Users\\u", {"C:\\m.exe"}},
        {"|/usr/bin/murmelvane", "", {"/usr/bin/murmelvane"}},
        {"/d|/m|", "/d", {"/m", ""}},
        {"/d", "/d", {}},
        {"", "", {}},
        // An argument with a bar arrives split.
        {"/d|/m|murmelvane://o/a|b", "/d", {"/m", "murmelvane://o/a", "b"}},
        // Everything after the first NUL is ignored.
        {std::string("/d|/m|x\0|y", 10), "/d", {"/m", "x"}},
        // Invalid UTF-8 is replaced, valid text kept.
        {"/d|\xFF\xFE|开/\xC3", "/d", {"\xEF\xBF\xBD\xEF\xBF\xBD", "开/\xEF\xBF\xBD"}},
    };
    for (const auto& c : cases) {
        const auto handover = decode_handover(c.data);
        EXPECT_EQ(handover.directory, c.directory) << c.data;
        EXPECT_EQ(handover.args, c.args) << c.data;
    }
}

// Spaces, a query, a fragment and non-ASCII text survive the round trip, since none of them
// contains a bar or NUL.
TEST(HandoverPayload, RoundTrips) {
    const std::vector<std::string> args = {"/opt/Mur melvane/murmelvane", "murmelvane://o/chat/42?x=1#t", "开"};
    const auto handover = decode_handover(encode_handover("/tmp/现在", args));
    EXPECT_EQ(handover.directory, "/tmp/现在");
    EXPECT_EQ(handover.args, args);
}

}  // namespace mvn::test
