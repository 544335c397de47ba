#pragma once
// The main window while its page cannot be loaded: the offline page in place of the page, a
// retry on the retry schedule, at once on the retry button or when the system reports the
// network back, and the page again as soon as the address answers.
#include <memory>
#include <string>

#include "webshell/app.hpp"

namespace mvn::offline {

class OfflineController {
public:
    OfflineController(webshell::App app, std::string window_label);

    void load_failed(const webshell::LoadFailure& failure);
    void load_committed();
    // The retry button, the network coming back: try the address now (only while offline).
    void retry_now();

    bool offline() const { return offline_; }

private:
    void retry(unsigned generation);
    std::shared_ptr<webshell::Window> window() const;

    // The app keeps the controller (managed state): a strong handle here would be a cycle.
    webshell::WeakApp app_;
    std::string label_;
    bool offline_ = false;
    int failures_ = 0;
    std::string address_;  // where the user was going
    // Each failure and each retry starts a new generation; a timer of an older one does nothing.
    unsigned generation_ = 0;
};

// Fills the window's load handlers and watches the network, with an OfflineController
// (managed state) for the window.
void attach_offline_page(const webshell::App& app, webshell::WindowOptions& options);

}  // namespace mvn::offline
