#include "os/executable_path.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "os/system_error.hpp"

namespace mvn::os {

std::expected<std::filesystem::path, std::string> executable_path() {
    // readlink does not say whether it truncated: grow until the answer fits with room to spare.
    for (std::size_t size = 256;; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::unexpected(last_system_error_text());
        if (static_cast<std::size_t>(n) < buffer.size()) return std::filesystem::path(std::string(buffer.data(), n));
    }
}

}  // namespace mvn::os
