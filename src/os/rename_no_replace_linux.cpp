#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "os/rename_no_replace.hpp"
#include "os/system_error.hpp"

namespace mvn::os {

std::expected<bool, std::string> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // File systems without the flag: a hard link under the new name fails as well when the name
    // is taken, and the old name goes once the link is there.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return std::unexpected(last_system_error_text());
    if (link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        return std::unexpected(last_system_error_text());
    }
    if (unlink(from.c_str()) != 0) return std::unexpected(last_system_error_text());
    return true;
}

}  // namespace mvn::os
