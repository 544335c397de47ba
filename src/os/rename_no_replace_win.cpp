#include <windows.h>

#include "os/rename_no_replace.hpp"
#include "os/system_error.hpp"

namespace mvn::os {

std::expected<bool, std::string> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name is taken.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    return std::unexpected(system_error_text(static_cast<int>(error)));
}

}  // namespace mvn::os
