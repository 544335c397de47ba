// A page whose process keeps ending is reloaded twice within a minute, then gets the notice.
#include "webshell/process_failure_limit.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using mvn::webshell::ProcessFailureLimit;
using Action = ProcessFailureLimit::Action;
using namespace std::chrono_literals;

struct Step {
    std::chrono::seconds at;  // since the start
    bool retry_first = false; // the notice's retry button before this failure
    Action expected;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(ProcessFailureLimit, ReloadsUntilTheThirdFailureWithinAMinute) {
    const Case cases[] = {
        {"three within a minute", {{0s, false, Action::reload}, {10s, false, Action::reload}, {59s, false, Action::show_notice}}},
        {"three at once", {{0s, false, Action::reload}, {0s, false, Action::reload}, {0s, false, Action::show_notice}}},
        {"spaced by a minute", {{0s, false, Action::reload}, {60s, false, Action::reload}, {120s, false, Action::reload},
                                {180s, false, Action::reload}}},
        {"the first leaves the window",
         {{0s, false, Action::reload}, {50s, false, Action::reload}, {61s, false, Action::reload},
          {70s, false, Action::show_notice}}},
        {"retry starts afresh",
         {{0s, false, Action::reload}, {1s, false, Action::reload}, {2s, false, Action::show_notice},
          {3s, true, Action::reload}, {4s, false, Action::reload}, {5s, false, Action::show_notice}}},
        {"still failing after the notice", {{0s, false, Action::reload}, {1s, false, Action::reload},
                                            {2s, false, Action::show_notice}, {3s, false, Action::show_notice}}},
    };
    for (const auto& c : cases) {
        const auto start = ProcessFailureLimit::Clock::time_point{} + 1000h;
        auto now = start;
        ProcessFailureLimit limit([&now] { return now; });
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            now = start + step.at;
            if (step.retry_first) limit.reset();
            EXPECT_EQ(limit.failed(), step.expected) << c.name << ", failure " << i + 1;
        }
    }
}

TEST(ProcessFailureLimit, NoticeSaysWhatHappenedAndAsksForTheRetryByItsAddress) {
    const std::string html = mvn::webshell::process_failure_page_html();
    for (const char* part : {"页面多次意外退出", "重新加载", ">重试<", "mvn-notice:retry", "#3370ff"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
}

}  // namespace
