#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "features/deep_link/deep_link.hpp"
#include "features/main_window/route.hpp"
#include "features/notifications/toast.hpp"
#include "util/diagnostic.hpp"

namespace {

using namespace mvn::notifications;

TEST(ToastXml, HoldsTitleAndBodyAsEscapedText) {
    const Toast toast{"<>&\"' 标题", "a<b>&c", "/o/task/42"};
    EXPECT_EQ(toast_xml(toast),
              "<toast activationType=\"protocol\" launch=\"murmelvane://o/task/42\">"
              "<visual><binding template=\"ToastGeneric\">"
              "<text id=\"1\">&lt;&gt;&amp;&quot;&apos; 标题</text>"
              "<text id=\"2\">a&lt;b&gt;&amp;c</text>"
              "</binding></visual></toast>");
    // With the legacy_text template and no route there is no activation attribute, and an empty
    // body still yields an empty text element.
    EXPECT_EQ(toast_xml({"t", "", std::nullopt}, ToastTemplate::legacy_text),
              "<toast><visual><binding template=\"ToastText04\">"
              "<text id=\"1\">t</text><text id=\"2\"></text>"
              "</binding></visual></toast>");
    // Already-escaped text is escaped again, so the user sees it as typed.
    EXPECT_EQ(escape_xml("&amp;"), "&amp;amp;");
}

// A click on the toast launches its deep link: the same route the running shell's click opens,
// escaped so the link reads back as exactly that route; never a route the link rules refuse.
TEST(ToastLink, TheRoutesDeepLinkOrTheBareLink) {
    // Characters such as -, _, . and ~ pass through, non-ASCII becomes percent-encoded UTF-8, and
    // ?, #, space and the listed punctuation are encoded. An existing %41 is kept, but a lone %
    // becomes %25. Refused routes include a missing route, a bare /o/ or /o, a foreign or relative
    // prefix, and dot segments, whether plain or encoded.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"/o/task/42", "murmelvane://o/task/42"},
        {"/o/doc/7/rev", "murmelvane://o/doc/7/rev"},
        {"/o/a-b_c.d~e/1", "murmelvane://o/a-b_c.d~e/1"},
        {"/o/doc/文档", "murmelvane://o/doc/%E6%96%87%E6%A1%A3"},
        {"/o/task/42?x=1&y=2", "murmelvane://o/task/42%3Fx=1&y=2"},
        {"/o/task/42#top", "murmelvane://o/task/42%23top"},
        {"/o/a b/%41/100%", "murmelvane://o/a%20b/%41/100%25"},
        {"/o/a\"<>\\^`{|}", "murmelvane://o/a%22%3C%3E%5C%5E%60%7B%7C%7D"},
        // refused by the link rules: only the shell comes up
        {std::nullopt, "murmelvane://o/"},
        {"/o/", "murmelvane://o/"},
        {"/o", "murmelvane://o/"},
        {"/x/1", "murmelvane://o/"},
        {"o/a/b", "murmelvane://o/"},
        {"/o/../etc", "murmelvane://o/"},
        {"/o/..%2F..%2Fx", "murmelvane://o/"},
        {"/o/%2e%2e/x", "murmelvane://o/"},
    };
    // The origin carries its own path, query and fragment, so the comparison also covers how
    // route_url combines them with a route.
    const std::string origin = "https://app.murmelvane.com/o/chat/1?q=1#f";
    for (const auto& [route, link] : cases) {
        const Toast toast{"t", "b", route};
        EXPECT_EQ(toast_link(toast), link) << route.value_or("(none)");
        // The launch attribute holds escape_xml of the link, so an & in the link becomes &amp;, as
        // the last check spells out.
        EXPECT_NE(toast_xml(toast).find("<toast activationType=\"protocol\" launch=\"" + escape_xml(link) + "\">"),
                  std::string::npos)
            << route.value_or("(none)");
        // A start or a second start with the link takes it, and opens what the click opens.
        EXPECT_EQ(mvn::deep_link::link_in_args({"murmelvane", link}, {"murmelvane"}), link);
        const auto opened = mvn::deep_link::deep_link_route(link);
        // The bare link opens no route: only the shell comes up.
        if (link == mvn::deep_link::bare_link) {
            EXPECT_FALSE(opened) << link;
            continue;
        }
        ASSERT_TRUE(opened) << link;
        EXPECT_EQ(mvn::main_window::route_url(origin, *opened), mvn::main_window::route_url(origin, *route)) << link;
    }
    EXPECT_NE(toast_xml({"t", "b", "/o/task/42?x=1&y=2"}).find("launch=\"murmelvane://o/task/42%3Fx=1&amp;y=2\""),
              std::string::npos);
}

// Records the click callback and returns whatever answer is set, so show_toast's failure and
// success paths can each be driven.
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
    // A failure produces exactly one diagnostic line: the fixed prefix followed by the presenter's
    // error text.
    presenter.answer = std::unexpected("未注册 (os error 1168)");
    testing::internal::CaptureStderr();
    show_toast(presenter, {"t", "b", std::nullopt}, [] {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              mvn::util::diagnostic_line("toast 显示失败（未注册 AUMID 时属预期）：未注册 (os error 1168)") + "\n");

    // An empty Result means success, so nothing should be logged.
    presenter.answer = {};
    int clicks = 0;
    testing::internal::CaptureStderr();
    show_toast(presenter, {"t", "b", std::nullopt}, [&] { ++clicks; });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Running the stored callback proves that show_toast handed over the caller's click action.
    presenter.activation();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
