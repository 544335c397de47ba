/*
 * Opens an Explorer window with the file selected, through the shell's item-ID list for its path.
 */
#include <shlobj.h>
#include <windows.h>

#include "features/downloads/reveal.hpp"

namespace mvn::downloads {

webshell::Result<> reveal_in_folder(const webshell::App&, const std::filesystem::path& file) {
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(file.c_str());
    if (!item) return std::unexpected("the file is not there");
    const HRESULT hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    // The ID list is freed before the result is checked, so it is released whether or not Explorer
    // opened.
    ILFree(item);
    if (FAILED(hr)) return std::unexpected("Explorer did not open the folder");
    return {};
}

}  // namespace mvn::downloads
