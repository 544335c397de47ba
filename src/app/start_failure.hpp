#pragma once
// A start that cannot go on is written to standard error. A Windows program without a console
// has nobody reading that when started from Explorer, the Start menu or at login: the user is
// then told in a message box as well.
#include <string>

namespace mvn::app {

void tell_user_start_failed(const std::string& message);

}  // namespace mvn::app
