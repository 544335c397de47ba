#include "os/system_error.hpp"

#include <cerrno>
#include <system_error>

namespace mvn::os {

std::string system_error_text(int code) {
    // generic_category() is strerror_r underneath: the C library's text, thread-safe.
    return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace mvn::os
