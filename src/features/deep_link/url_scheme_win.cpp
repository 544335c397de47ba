/*
 * Windows side of register_url_schemes: opens the system registry once and registers each scheme
 * in turn under the executable's UTF-8 path, stopping at the first scheme that fails. The product
 * name is not used here.
 */
#include "features/deep_link/url_scheme.hpp"

#include "os/executable_path.hpp"

namespace mvn::deep_link {

std::expected<void, std::string> register_url_schemes(const std::vector<std::string>& schemes,
                                                      std::string_view identifier, std::string_view) {
    auto registry = os::system_registry();
    for (const auto& scheme : schemes) {
        // executable_path() gives "C:\..." for a "\\?\C:\..." module path.
        auto executable = os::executable_path();
        if (!executable) return std::unexpected(executable.error());
        // u8string keeps the registry text UTF-8 whatever the ANSI code page is.
        const auto utf8 = executable->u8string();
        if (auto done = register_url_scheme(*registry, scheme, identifier, std::string(utf8.begin(), utf8.end()));
            !done)
            return done;
    }
    return {};
}

}  // namespace mvn::deep_link
