#include <shlobj.h>
#include <windows.h>

#include "features/updater/install_scope.hpp"

namespace mvn::updater {

std::vector<std::filesystem::path> program_files_folders() {
    std::vector<std::filesystem::path> out;
    // A 32-bit build sees "Program Files (x86)" as FOLDERID_ProgramFiles; the 64-bit folder is
    // asked for by its own id. A 64-bit build gets the same folder twice, which is harmless.
    for (const auto& id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX64}) {
        PWSTR folder = nullptr;
        const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &folder);
        if (SUCCEEDED(hr) && folder) out.emplace_back(folder);
        CoTaskMemFree(folder);
    }
    return out;
}

}  // namespace mvn::updater
