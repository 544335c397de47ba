#pragma once
// The shell's own page for a top-level page that could not be loaded: what happened, a retry
// button and when the next automatic retry comes, in the app's language. Self-contained (no
// address of the service, no script of the page API).
#include <string>

#include "webshell/backend.hpp"

namespace mvn::offline {

// next_retry_clock: the wall-clock time of the next retry ("14:05:09"); seconds: how long
// until then, counted down on the page.
std::string offline_page_html(webshell::LoadFailure::Kind kind, const std::string& next_retry_clock, long seconds);

}  // namespace mvn::offline
