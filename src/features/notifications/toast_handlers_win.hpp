#pragma once
// The delegates a toast calls back: the click and the failure. Both are agile (the
// notification machinery calls them on a thread of its own) and start with one reference,
// which the caller releases after handing them to the toast. Windows only.
#include <functional>

#include "features/notifications/winrt_toast_abi.hpp"

namespace mvn::notifications {

// Runs on_activate for every click, whatever activation arguments the system passes.
winrt::IToastActivatedHandler* make_toast_activated_handler(std::function<void()> on_activate);

// Writes the toast failure line with the error the system reports.
winrt::IToastFailedHandler* make_toast_failed_handler();

}  // namespace mvn::notifications
