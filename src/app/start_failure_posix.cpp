#include "app/start_failure.hpp"

namespace mvn::app {

// Standard error is where a start from a terminal or a desktop session's log looks.
void tell_user_start_failed(const std::string&) {}

}  // namespace mvn::app
