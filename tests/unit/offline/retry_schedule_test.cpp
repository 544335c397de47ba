// The offline page's retry schedule, and the page itself.
#include "features/offline/retry_schedule.hpp"

#include <gtest/gtest.h>

#include "features/offline/offline_page.hpp"

namespace {

using mvn::offline::retry_delay;

TEST(RetrySchedule, TwoSecondsDoublingToAMinute) {
    const std::pair<int, long> cases[] = {{1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 32}, {6, 60}, {7, 60}, {1000, 60}};
    for (auto [failures, seconds] : cases) EXPECT_EQ(retry_delay(failures).count(), seconds) << failures;
}

TEST(OfflinePage, SaysWhatHappenedAndWhenItRetriesAndAsksForTheRetryByItsAddress) {
    using Kind = mvn::webshell::LoadFailure::Kind;
    const std::string html = mvn::offline::offline_page_html(Kind::unreachable, "14:05:09", 8);
    for (const char* part : {"无法连接到 Murmelvane", "服务暂时无法连接", "14:05:09", ">8<", "立即重试", "mvn-notice:retry"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
    // The clock is the shell's own text: nothing but digits and colons from it reach the page.
    EXPECT_EQ(mvn::offline::offline_page_html(Kind::other, "<script>1:2", 1).find("<script>1"), std::string::npos);
}

}  // namespace
