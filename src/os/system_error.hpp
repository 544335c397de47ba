#pragma once
// The operating system's description of a failed call followed by " (os error <code>)".
#include <string>

namespace mvn::os {

// errno values on POSIX, GetLastError()/LSTATUS values on Windows.
std::string system_error_text(int code);
// The calling thread's last error (errno / GetLastError()).
std::string last_system_error_text();

}  // namespace mvn::os
