#pragma once
// Small files the shell keeps (settings, window state) replaced whole: the text goes to a
// temporary file beside the file, which then takes its place by a rename, so a save cut short at
// any moment leaves the old file or the new one, never a mix.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mvn::util {

// A temporary left behind by a save that was killed is removed by a later save once it is this
// old; a younger one may still belong to a save in progress in another process.
inline constexpr std::chrono::minutes stale_temporary_age{10};

// Writes the text to "<file>.<random digits>.tmp" beside the file and renames it over the file,
// creating the directory first. Leftover temporaries of this file older than
// stale_temporary_age are removed. When the file could not be replaced (it is unchanged, and no
// temporary is left), the system's reason (a full disk, a read-only folder).
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view text);

// True for the names replace_file gives its temporaries for this file: "<file>.<digits>.tmp".
bool is_temporary_of(const std::filesystem::path& path, const std::filesystem::path& candidate);

}  // namespace mvn::util
