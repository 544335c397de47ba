#pragma once
// Notifications as the shell installs them: the NotifyGate set-up step, the shell_notify page
// command, and show_toast for the running application.
#include <memory>

#include "features/notifications/toast.hpp"
#include "webshell/app.hpp"

namespace mvn::notifications {

// Set-up step: registers NotifyGate, empty.
webshell::Result<> register_notify_gate(webshell::App& app);

// The page command shell_notify: {title: string, body: string, canonical?: string | null}.
// Its toasts go to the presenter.
webshell::Command shell_notify_command(std::shared_ptr<ToastPresenter> presenter);

// Raises the toast. A click on it opens its route in the main window, or only brings the
// main window forward when it has none; the window work runs on the main loop.
void show_toast(const webshell::App& app, ToastPresenter& presenter, const Toast& toast);

}  // namespace mvn::notifications
