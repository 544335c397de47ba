/*
 * Returns the shell's known Downloads folder, freeing the string the shell allocated on both the
 * success and the failure path.
 */
#include <shlobj.h>
#include <windows.h>

#include "os/download_dir.hpp"

namespace mvn::os {

std::expected<std::filesystem::path, std::string> download_dir() {
    PWSTR folder = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder);
    if (FAILED(hr) || !folder) {
        CoTaskMemFree(folder);
        return std::unexpected("no download folder");
    }
    std::filesystem::path dir(folder);
    CoTaskMemFree(folder);
    return dir;
}

}  // namespace mvn::os
