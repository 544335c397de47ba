/*
 * Builds the self-contained offline page: a reason chosen by failure kind, the next retry's clock
 * time, and a countdown started from the given seconds. The retry button navigates to the shell's
 * retry address.
 */
#include "features/offline/offline_page.hpp"

#include <string_view>

#include "webshell/notice_style.hpp"

namespace mvn::offline {

namespace {

std::string_view what_happened(webshell::LoadFailure::Kind kind) {
    using Kind = webshell::LoadFailure::Kind;
    // Kind::other, and any value outside the listed cases, ends up with the generic message.
    switch (kind) {
    case Kind::network_down:
        return "网络连接已断开，请检查网络。";
    case Kind::host_not_found:
        return "找不到 Murmelvane 服务器，可能是网络或 DNS 出现问题。";
    case Kind::unreachable:
        return "Murmelvane 服务暂时无法连接。";
    case Kind::other:
        break;
    }
    return "页面加载失败。";
}

// Only digits and colons go into the page from outside; the rest is the shell's own text.
std::string digits_only(const std::string& text) {
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == ':') out += c;
    return out;
}

}  // namespace

// A negative seconds value shows as 0; the script counts down one per second and stops at 0,
// without navigating by itself.
std::string offline_page_html(webshell::LoadFailure::Kind kind, const std::string& next_retry_clock, long seconds) {
    std::string html = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>无法连接</title>
<style>)";
    html += webshell::notice_page_style;
    html += R"(</style></head>
<body><main>
  <h1>无法连接到 Murmelvane</h1>
  <p id="reason">)";
    html += what_happened(kind);
    html += R"(</p>
  <p class="next">将于 <span id="clock">)";
    // Filtering keeps the clock text from carrying markup or script into the page, e.g. "14:05:09"
    // passes unchanged.
    html += digits_only(next_retry_clock);
    html += R"(</span> 自动重试（<span id="left">)";
    html += std::to_string(seconds < 0 ? 0 : seconds);
    html += R"(</span> 秒后）</p>
  <button id="retry" type="button">立即重试</button>
</main>
<script>
  document.getElementById('retry').addEventListener('click', () => { location.href = ')";
    html += webshell::notice_retry_address;
    html += R"('; });
  const left = document.getElementById('left');
  let n = Number(left.textContent);
  setInterval(() => { if (n > 0) left.textContent = String(--n); }, 1000);
</script>
</body></html>
)";
    return html;
}

}  // namespace mvn::offline
