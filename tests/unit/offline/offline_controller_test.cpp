// The offline page and the system's word that the network is back: a retry at once while the
// page is offline, nothing while it is shown; a system that cannot tell costs one line.
#include <gtest/gtest.h>

#include "features/offline/offline_controller.hpp"
#include "webshell/shell_fixture.hpp"

namespace {

using mvn::offline::attach_offline_page;
using mvn::webshell::LoadFailure;
using mvn::webshell::WindowOptions;
using mvn::webshell::testing::ShellFixture;

std::shared_ptr<mvn::webshell::MemoryWindow> main_window(ShellFixture& shell) {
    WindowOptions options;
    options.label = "main";
    options.url = "https://app.murmelvane.com/";
    attach_offline_page(*shell.app, options);
    if (!shell.app->create_window(std::move(options))) return nullptr;
    return shell.backend->window("main");
}

TEST(OfflineController, TheNetworkComingBackRetriesAtOnceOnlyWhileOffline) {
    ShellFixture shell;
    auto window = main_window(shell);
    ASSERT_TRUE(window);

    shell.backend->network_back();  // online: nothing to retry
    EXPECT_TRUE(shell.backend->operations("navigate").empty());

    ::testing::internal::CaptureStderr();
    window->options().on_load_failed(
        {"https://app.murmelvane.com/o/chat/42", LoadFailure::Kind::network_down, "the network connection was lost"});
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shell.backend->operations("navigate").empty());  // the schedule's first retry is 2 s away

    shell.backend->network_back();
    EXPECT_EQ(shell.backend->operations("navigate"),
              std::vector<std::string>{"navigate main https://app.murmelvane.com/o/chat/42"});

    window->options().on_load_committed("https://app.murmelvane.com/o/chat/42");
    shell.backend->network_back();
    EXPECT_EQ(shell.backend->operations("navigate").size(), 1u);
}

TEST(OfflineController, ASystemThatCannotReportTheNetworkCostsOneLine) {
    ShellFixture shell;
    shell.backend->fail("watch_network", "the system does not report network changes (NetworkListManager: E_FAIL)");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(main_window(shell));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[shell] 无法得知网络何时恢复，仅按计划重试：the system does not report network changes "
              "(NetworkListManager: E_FAIL)\n");
}

}  // namespace
