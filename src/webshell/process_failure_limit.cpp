/*
 * Decides whether a window reloads a page whose process died or shows the crash notice, and builds
 * that notice's HTML from the shared notice style and retry address.
 */
#include "webshell/process_failure_limit.hpp"

#include "webshell/backend.hpp"
#include "webshell/notice_style.hpp"

namespace mvn::webshell {

ProcessFailureLimit::Action ProcessFailureLimit::failed() {
    const auto now = now_();
    while (!failures_.empty() && now - failures_.front() >= window) failures_.pop_front();
    failures_.push_back(now);
    // Failures at 0 s, 30 s and 70 s: the one at 0 s is pruned first, leaving two, so reload; a
    // fourth at 80 s makes three within the window and shows the notice.
    return failures_.size() >= static_cast<std::size_t>(max_failures) ? Action::show_notice : Action::reload;
}

std::string process_failure_page_html() {
    std::string html = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>页面多次意外退出</title>
<style>)";
    html += notice_page_style;
    html += R"(</style></head>
<body><main>
  <h1>页面多次意外退出</h1>
  <p>页面在短时间内多次意外停止运行，已暂停自动重新加载。</p>
  <p>点击“重试”将重新加载页面。</p>
  <button id="retry" type="button" autofocus>重试</button>
</main>
<script>
  document.getElementById('retry').addEventListener('click', () => { location.href = ')";
    html += notice_retry_address;
    html += R"('; });
</script>
</body></html>
)";
    return html;
}

}  // namespace mvn::webshell
