/*
 * Keeps one window usable while its page fails to load. load_failed records the address, counts
 * the failure, shows the offline page and posts a retry after the scheduled delay. load_committed
 * clears the state, and retry_now retries at once. A generation counter tags each posted retry, so
 * any newer failure, retry or commit turns older timers into no-ops. The timers and handlers
 * capture this, so they rely on the controller living as long as the app's managed state.
 */
#include "features/offline/offline_controller.hpp"

#include <ctime>
#include <string>

#include "features/offline/offline_page.hpp"
#include "features/offline/retry_schedule.hpp"
#include "util/diagnostic.hpp"

namespace mvn::offline {

namespace {

// Gives an empty string when localtime fails; 16 bytes hold "HH:MM:SS" and its terminator, e.g.
// now 14:05:07 plus a 2 s delay gives "14:05:09".
std::string clock_text(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    const std::tm* local = std::localtime(&t);  // main thread only
    if (!local) return "";
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

}  // namespace

OfflineController::OfflineController(webshell::App app, std::string window_label)
    : app_(app), label_(std::move(window_label)) {}

std::shared_ptr<webshell::Window> OfflineController::window() const {
    const auto app = app_.lock();
    return app ? app->window(label_) : nullptr;
}

// Failures stay counted until a load commits: the first gives a 2 s delay and the third an 8 s
// one, and the page shows the matching clock time.
void OfflineController::load_failed(const webshell::LoadFailure& failure) {
    const auto app = app_.lock();
    const auto window = app ? app->window(label_) : nullptr;
    if (!window) return;
    offline_ = true;
    address_ = failure.url;
    ++failures_;
    const auto delay = retry_delay(failures_);
    // The timer keeps this number; when it fires after a newer failure or retry_now, the numbers
    // differ and retry does nothing.
    const unsigned generation = ++generation_;
    const std::string html = offline_page_html(failure.kind, clock_text(std::chrono::system_clock::now() + delay),
                                               static_cast<long>(delay.count()));
    util::write_diagnostic("页面无法加载（" + failure.message + "），" + std::to_string(delay.count()) + " 秒后重试");
    if (auto shown = window->show_notice_page(html, [this] { retry_now(); }); !shown)
        util::write_diagnostic("离线页面无法显示：" + shown.error());
    (void)app->post_after(delay, [this, generation] { retry(generation); });
}

// Bumping the generation here makes any pending timer a no-op once the page has come back.
void OfflineController::load_committed() {
    if (!offline_) return;
    offline_ = false;
    failures_ = 0;
    ++generation_;
    if (const auto window = this->window()) (void)window->hide_notice_page();
}

// Taking a new generation both retries now and voids the timer already posted.
void OfflineController::retry_now() {
    if (!offline_) return;
    retry(++generation_);
}

void OfflineController::retry(unsigned generation) {
    if (!offline_ || generation != generation_) return;
    if (const auto window = this->window()) (void)window->navigate(address_);
}

// A second call finds the controller registered and leaves the options untouched, so only the
// first window gets the handlers.
void attach_offline_page(const webshell::App& app, webshell::WindowOptions& options) {
    if (app.try_state<OfflineController>()) return;
    auto& controller = app.manage<OfflineController>(app, options.label);
    options.on_load_failed = [&controller](const webshell::LoadFailure& failure) { controller.load_failed(failure); };
    options.on_load_committed = [&controller](const std::string&) { controller.load_committed(); };
    // Without the system's word the retry schedule still brings the page back, a little later.
    if (auto watched = app.watch_network([&controller] { controller.retry_now(); });
        !watched && watched.error() != webshell::not_supported_by_backend)
        util::write_diagnostic("无法得知网络何时恢复，仅按计划重试：" + watched.error());
}

}  // namespace mvn::offline
