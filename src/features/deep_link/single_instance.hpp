#pragma once
// The single-instance guard facility: the first start holds the guard for its whole life and
// receives later starts' command lines; a later start hands its own over and ends with status
// 0 before any registration, window or tray of its own.
#include "features/deep_link/handover_payload.hpp"
#include "webshell/app.hpp"

namespace mvn::deep_link {

webshell::Facility single_instance_facility();

// A later start's hand-over: its link (if it carries one) is checked, then the main window comes
// forward. The directory is not used. Main thread.
void on_second_start(const webshell::App& app, const Handover& handover);

}  // namespace mvn::deep_link
