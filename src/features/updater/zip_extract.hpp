#pragma once
// Extracting an update archive (libzip on Linux, a small reader over zlib on Windows).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace mvn::updater {

// Extracts every entry under `dir`, which exists. Entry names are checked first: one that
// would land outside `dir` (an absolute path, a drive, a ".." step) fails the extraction before
// anything is written. Links are written as plain files, never followed or created.
std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& dir);

// The relative path an entry name stands for ("/" and "\" both separate), or why it would
// leave the target directory.
std::expected<std::filesystem::path, std::string> zip_entry_path(std::string_view name);

}  // namespace mvn::updater
