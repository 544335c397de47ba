/*
 * Prefers GLib's download directory when it is an absolute path; otherwise uses HOME/Downloads,
 * and fails when HOME is missing or relative.
 */
#include <glib.h>

#include <cstdlib>

#include "os/download_dir.hpp"

namespace mvn::os {

std::expected<std::filesystem::path, std::string> download_dir() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir == '/')
        return std::filesystem::path(dir);
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return std::unexpected("no download folder: HOME is not set");
    return std::filesystem::path(home) / "Downloads";
}

}  // namespace mvn::os
