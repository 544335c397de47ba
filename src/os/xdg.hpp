#pragma once
// XDG base directories and the desktop-entry file format (.desktop files, mimeapps.list).
// Locations are read from the environment at each call; relative values are ignored as the XDG
// rules ask. Errors carry the system error text.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mvn::os {

std::expected<std::filesystem::path, std::string> xdg_config_home();  // $XDG_CONFIG_HOME, ~/.config
std::expected<std::filesystem::path, std::string> xdg_data_home();    // $XDG_DATA_HOME, ~/.local/share
// $XDG_RUNTIME_DIR; without one (no login session), the cache home ($XDG_CACHE_HOME, ~/.cache).
std::expected<std::filesystem::path, std::string> xdg_runtime_dir();

// One argument of an Exec key: in double quotes, with the quoting rule's and the string rule's
// escapes and "%" doubled, so that any path comes back unchanged as one argument.
std::string desktop_exec_arg(std::string_view arg);

// The value of key in [group], as written (no escapes undone); none when absent.
std::optional<std::string> desktop_entry_value(std::string_view content, std::string_view group,
                                               std::string_view key);
// The content with key in [group] set to value: the first such line replaced, else the key added
// at the end of the group, else the group added at the end. Every other line is kept as it is.
std::string with_desktop_entry_value(std::string_view content, std::string_view group, std::string_view key,
                                     std::string_view value);

// The whole file's bytes; none when it does not exist.
std::expected<std::optional<std::string>, std::string> read_file_if_exists(const std::filesystem::path& path);
// Creates the parent directories, writes a temporary file beside the target and renames it over
// the target, so readers see the old or the new content, never a part.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace mvn::os
