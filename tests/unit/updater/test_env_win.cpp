/*
 * Reads and writes environment variables through the wide Windows calls, converting names and
 * values to and from UTF-8 strings.
 */
#include <windows.h>

#include "os/wide_win.hpp"
#include "updater/test_files.hpp"

namespace mvn::test {

// GetTempPathW reads TMP, then TEMP.
std::vector<std::string> temp_dir_variables() { return {"TMP", "TEMP"}; }

std::optional<std::string> get_env(const std::string& name) {
    const std::wstring wide = os::widen(name);
    // With no buffer the call returns the size needed including the terminator, and 0 when the
    // variable is not set.
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    // The second call returns the characters copied without the terminator, so the resize drops
    // it.
    value.resize(GetEnvironmentVariableW(wide.c_str(), value.data(), n));
    return os::narrow(value);
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
    // A null value deletes the variable, which is how nullopt restores an unset one.
    SetEnvironmentVariableW(os::widen(name).c_str(), value ? os::widen(*value).c_str() : nullptr);
}

}  // namespace mvn::test
