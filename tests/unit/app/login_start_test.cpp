#include <gtest/gtest.h>

#include "app/shell.hpp"

namespace {

TEST(LoginStart, OnlyTheExactArgumentCounts) {
    const struct {
        std::vector<std::string> args;
        bool expected;
    } cases[] = {
        {{"murmelvane"}, false},
        {{"murmelvane", "--autostart"}, true},
        {{"murmelvane", "murmelvane://o/chat/42", "--autostart"}, true},
        {{"--autostart"}, true},  // the program path counts too
        {{"murmelvane", "--autostartx"}, false},
        {{"murmelvane", "--AutoStart"}, false},
        {{"murmelvane", "--autostart "}, false},
        {{"murmelvane", "-autostart"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(mvn::app::login_start(c.args), c.expected) << testing::PrintToString(c.args);
}

}  // namespace
