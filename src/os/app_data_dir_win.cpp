/*
 * Asks the shell for the roaming application data folder and appends the identifier, read as
 * UTF-8.
 */
#include <shlobj.h>
#include <windows.h>

#include "os/app_data_dir.hpp"

namespace mvn::os {

std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier) {
    PWSTR folder = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
    if (FAILED(hr) || !folder) {
        // The buffer is freed on the failure path as well; CoTaskMemFree accepts null.
        CoTaskMemFree(folder);
        return std::unexpected("unknown path");
    }
    std::filesystem::path dir(folder);
    CoTaskMemFree(folder);
    return dir / std::filesystem::u8path(identifier);
}

}  // namespace mvn::os
