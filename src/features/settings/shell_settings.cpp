#include "features/settings/shell_settings.hpp"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "util/replace_file.hpp"

namespace mvn::settings {

namespace {

constexpr bool default_close_to_tray = true;

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    // Only a regular file: a directory fails to read, and a pipe would wait for a writer.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

bool load_shell_settings(const std::filesystem::path& settings_path) {
    const std::optional<std::string> text = read_whole_file(settings_path);
    if (!text) return default_close_to_tray;
    // JSON text does not begin with a byte-order mark; the parser would skip one.
    if (text->starts_with("\xEF\xBB\xBF")) return default_close_to_tray;
    // The parser stops at a NUL byte; it is not JSON wherever it stands.
    if (text->find('\0') != std::string::npos) return default_close_to_tray;
    // The parser refuses ill-formed UTF-8 inside strings, and any byte above ASCII outside them
    // is not JSON; only JSON white space may follow the value.
    const nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return default_close_to_tray;
    const auto member = value.find("closeToTray");
    if (member == value.end() || !member->is_boolean()) return default_close_to_tray;
    return member->get<bool>();
}

std::expected<void, std::string> save_shell_settings(const std::filesystem::path& settings_path, bool close_to_tray) {
    return util::replace_file(settings_path, close_to_tray ? R"({"closeToTray":true})" : R"({"closeToTray":false})");
}

}  // namespace mvn::settings
