// The page's web process ended under the window: WebKit leaves the view empty, so the page is
// loaded again, unless it keeps ending; then the crash notice stands in for it until the user
// asks for the page again.
#include "util/diagnostic.hpp"
#include "webshell/gtk/window_gtk.hpp"

namespace mvn::webshell::gtk {

namespace {

std::string reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "进程崩溃";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "超出内存上限";
    default:
        return "原因 " + std::to_string(static_cast<int>(reason));
    }
}

}  // namespace

void GtkWebWindow::web_process_ended(WebKitWebProcessTerminationReason reason) {
    // Ended on purpose by the shell (the window going away): nothing to mend.
    if (!window_ || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const std::string what = reason_text(reason);
    if (process_failures_.failed() == ProcessFailureLimit::Action::reload) {
        util::write_diagnostic("网页进程意外结束，已重新加载页面：" + what);
        webkit_web_view_reload(view_);
        return;
    }
    util::write_diagnostic("网页进程一分钟内多次意外结束，不再自动重新加载，显示提示页：" + what);
    std::weak_ptr<GtkWebWindow> weak = weak_from_this();
    auto shown = show_notice_page(process_failure_page_html(), [weak] {
        auto self = weak.lock();
        if (!self || !self->window_) return;
        self->process_failures_.reset();
        (void)self->hide_notice_page();
        webkit_web_view_reload(self->view_);
    });
    if (!shown) util::write_diagnostic("提示页无法显示：" + shown.error());
}

}  // namespace mvn::webshell::gtk
