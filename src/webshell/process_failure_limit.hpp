#pragma once
// How a window answers its web page's process ending under it: the page is loaded again, but a
// page that keeps taking its process down is not reloaded in a loop. The third failure within a
// minute shows the crash notice instead; its retry starts the count afresh.
#include <chrono>
#include <deque>
#include <functional>
#include <string>

namespace mvn::webshell {

class ProcessFailureLimit {
public:
    using Clock = std::chrono::steady_clock;
    enum class Action { reload, show_notice };

    static constexpr int max_failures = 3;
    static constexpr std::chrono::seconds window{60};

    // now: the clock seam; the backends use the steady clock.
    explicit ProcessFailureLimit(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

    // Counts one failure of the page's process and says what to do about it.
    Action failed();
    // The user asked for the page again from the notice.
    void reset() { failures_.clear(); }

private:
    std::function<Clock::time_point()> now_;
    std::deque<Clock::time_point> failures_;  // within the last window, oldest first
};

// The crash notice, in the look of the shell's other notice pages; its button asks for the retry
// address.
std::string process_failure_page_html();

}  // namespace mvn::webshell
