#pragma once
// The start's own steps with their times, for finding where a start goes: with
// MVN_TRACE_STARTUP=1 in the environment each step writes one "[shell] " line with the
// milliseconds since the process began; otherwise nothing is written.
#include <string_view>

namespace mvn::webshell {

void trace_start_step(std::string_view step);

}  // namespace mvn::webshell
