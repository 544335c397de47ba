#include "features/updater/install_scope.hpp"

namespace mvn::updater {

// A package-managed Linux install is told apart elsewhere, not by its folder.
std::vector<std::filesystem::path> program_files_folders() { return {}; }

}  // namespace mvn::updater
