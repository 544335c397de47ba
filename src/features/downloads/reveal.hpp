#pragma once
// Opens the folder holding a file, with the file selected where the desktop can do that.
#include <filesystem>

#include "webshell/app.hpp"

namespace mvn::downloads {

// Linux: the file manager's org.freedesktop.FileManager1.ShowItems, else the folder in the
// desktop's default handler. Windows: Explorer with the file selected. Main thread.
webshell::Result<> reveal_in_folder(const webshell::App& app, const std::filesystem::path& file);

}  // namespace mvn::downloads
