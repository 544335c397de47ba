#pragma once
#include <filesystem>
#include <string>

namespace mvn::updater {

// A path as UTF-8 text for messages (path::string() uses the ANSI code page on Windows).
inline std::string path_text(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return {u8.begin(), u8.end()};
}

}  // namespace mvn::updater
