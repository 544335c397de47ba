#include "features/badge/launcher_entry.hpp"

namespace mvn::badge {

// The taskbar overlay icon needs the main window's taskbar button from the Win32 backend.
webshell::Result<> show_launcher_count(const std::string&, int) {
    return std::unexpected(std::string(webshell::not_supported_by_backend));
}

}  // namespace mvn::badge
