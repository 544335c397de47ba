#include "features/settings/shell_settings.hpp"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <system_error>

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

// A name of its own for each save, so two shells saving at once never write one temporary file.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    std::random_device random;
    const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
    std::filesystem::path temporary = path;
    temporary += "." + std::to_string(tag) + ".tmp";
    return temporary;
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

void save_shell_settings(const std::filesystem::path& settings_path, bool close_to_tray) {
    std::error_code ignored;
    std::filesystem::create_directories(settings_path.parent_path(), ignored);

    const std::string_view text = close_to_tray ? R"({"closeToTray":true})" : R"({"closeToTray":false})";
    const std::filesystem::path temporary = temporary_beside(settings_path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ignored);
            return;
        }
    }
    std::filesystem::rename(temporary, settings_path, ignored);
    if (ignored) std::filesystem::remove(temporary, ignored);
}

}  // namespace mvn::settings
