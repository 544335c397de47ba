#include "features/badge/launcher_entry.hpp"

namespace mvn::badge {

// The taskbar button's overlay carries the count here (see the main window's backend).
webshell::Result<> show_launcher_count(const std::string&, int) {
    return std::unexpected(std::string(webshell::not_supported_by_backend));
}

}  // namespace mvn::badge
