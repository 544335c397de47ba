/*
 * Writes one scheme's protocol keys through an os::Registry. write_key creates each key and sets
 * string values in the order listed. The first failing key or value returns its error text, and
 * the later keys are not written.
 */
#include "features/deep_link/url_scheme.hpp"

namespace mvn::deep_link {

namespace {

// Creates (or opens) the key and sets its values in order; every key is closed on return.
std::expected<void, std::string> write_key(os::Registry& registry, const std::string& path,
                                           std::initializer_list<std::pair<const char*, std::string>> values) {
    auto key = registry.create_key(path, os::RegAccess::read_write);
    if (!key) return std::unexpected(key.error().text);
    for (const auto& [name, data] : values)
        if (auto set = (*key)->set_value(name, os::reg_sz(data)); !set) return std::unexpected(set.error().text);
    return {};
}

}  // namespace

std::expected<void, std::string> register_url_scheme(os::Registry& registry, std::string_view scheme,
                                                     std::string_view identifier, const std::string& executable) {
    // With scheme "mvn", the three keys are Software\Classes\mvn, Software\Classes\mvn\DefaultIcon
    // and Software\Classes\mvn\shell\open\command.
    const std::string key = "Software\\Classes\\" + std::string(scheme);
    if (auto done = write_key(registry, key, {{"", "URL:" + std::string(identifier) + " protocol"}, {"URL Protocol", ""}});
        !done)
        return done;
    if (auto done = write_key(registry, key + "\\DefaultIcon", {{"", executable + ",0"}}); !done) return done;
    // Both the executable and "%1" are quoted, so a path or link with spaces arrives as one
    // argument each.
    return write_key(registry, key + "\\shell\\open\\command", {{"", "\"" + executable + "\" \"%1\""}});
}

}  // namespace mvn::deep_link
