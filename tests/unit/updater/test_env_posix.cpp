/*
 * Reads and writes environment variables on POSIX, where TMPDIR is the one variable overridden.
 */
#include <stdlib.h>

#include "updater/test_files.hpp"

namespace mvn::test {

std::vector<std::string> temp_dir_variables() { return {"TMPDIR"}; }

std::optional<std::string> get_env(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
    // Overwrites an existing value; nullopt unsets the variable.
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

}  // namespace mvn::test
