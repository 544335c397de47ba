/*
 * Turns an archive entry name into a relative path, refusing any name that could land outside the
 * extraction folder or that leaves no path at all.
 */
#include "features/updater/zip_extract.hpp"

namespace mvn::updater {

std::expected<std::filesystem::path, std::string> zip_entry_path(std::string_view name) {
    const auto refused = [&](const char* why) {
        return std::unexpected("the archive entry \"" + std::string(name) + "\" " + why);
    };
    if (name.empty()) return refused("has no name");
    if (name.front() == '/' || name.front() == '\\') return refused("is an absolute path");
    // A colon names a drive ("C:x") or, on Windows, a stream of a file.
    if (name.find(':') != std::string_view::npos) return refused("names a drive or stream");
    if (name.find('\0') != std::string_view::npos) return refused("has a NUL in its name");
    std::filesystem::path out;
    std::size_t start = 0;
    // Runs one step past the last separator so the final part is read; e.g. "a\./b/" gives the
    // parts a, ., b and an empty one, yielding a/b.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") return refused("leaves the target directory");
        // Built from a u8string so the bytes are read as UTF-8 rather than in the system's narrow
        // encoding.
        if (!part.empty() && part != ".") out /= std::filesystem::path(std::u8string(part.begin(), part.end()));
        start = end + 1;
    }
    // A name made only of dots and separators, such as "./", leaves nothing and is refused.
    if (out.empty()) return refused("has no name");
    return out;
}

}  // namespace mvn::updater
