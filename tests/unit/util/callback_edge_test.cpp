#include "util/callback_edge.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace mvn::util {
namespace {

struct NotAStdException {};

TEST(CallbackEdge, AnExceptionStopsThereWithOneLineAndTheFallbackAnswer) {
    struct Case {
        const char* name;
        std::function<int()> body;
        int answer;
        std::string line;
    };
    const Case cases[] = {
        {"no exception", [] { return 7; }, 7, ""},
        {"a standard exception", []() -> int { throw std::runtime_error("bad state"); }, -1,
         "[shell] 回调 window procedure 中的异常已拦截，程序继续运行：bad state\n"},
        {"anything else thrown", []() -> int { throw NotAStdException{}; }, -1,
         "[shell] 回调 window procedure 中的异常已拦截，程序继续运行：an exception of unknown type\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const int answer = at_callback_edge("window procedure", -1, c.body);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

TEST(CallbackEdge, ABodyWithoutAnswerCarriesOnAfterTheLine) {
    bool after = false;
    testing::internal::CaptureStderr();
    at_callback_edge("timer", [] { throw 42; });
    after = true;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[shell] 回调 timer 中的异常已拦截，程序继续运行：an exception of unknown type\n");
    EXPECT_TRUE(after);
}

}  // namespace
}  // namespace mvn::util
