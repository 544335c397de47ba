#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "features/notifications/toast.hpp"
#include "util/diagnostic.hpp"

namespace {

using namespace mvn::notifications;

TEST(ToastXml, HoldsTitleAndBodyAsEscapedText) {
    const Toast toast{"<>&\"' 标题", "a<b>&c", "/o/task/42"};
    EXPECT_EQ(toast_xml(toast),
              "<toast><visual><binding template=\"ToastGeneric\">"
              "<text id=\"1\">&lt;&gt;&amp;&quot;&apos; 标题</text>"
              "<text id=\"2\">a&lt;b&gt;&amp;c</text>"
              "</binding></visual></toast>");
    EXPECT_EQ(toast_xml({"t", "", std::nullopt}, ToastTemplate::legacy_text),
              "<toast><visual><binding template=\"ToastText04\">"
              "<text id=\"1\">t</text><text id=\"2\"></text>"
              "</binding></visual></toast>");
    // Already-escaped text is escaped again, so the user sees it as typed.
    EXPECT_EQ(escape_xml("&amp;"), "&amp;amp;");
}

struct FakePresenter : ToastPresenter {
    mvn::webshell::Result<> answer;
    std::function<void()> activation;
    mvn::webshell::Result<> present(const Toast&, std::function<void()> on_activate) override {
        activation = std::move(on_activate);
        return answer;
    }
};

TEST(ShowToast, LogsAToastThatCannotBeShown) {
    FakePresenter presenter;
    presenter.answer = std::unexpected("未注册 (os error 1168)");
    testing::internal::CaptureStderr();
    show_toast(presenter, {"t", "b", std::nullopt}, [] {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              mvn::util::diagnostic_line("toast 显示失败（未注册 AUMID 时属预期）：未注册 (os error 1168)") + "\n");

    presenter.answer = {};
    int clicks = 0;
    testing::internal::CaptureStderr();
    show_toast(presenter, {"t", "b", std::nullopt}, [&] { ++clicks; });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    presenter.activation();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
