#pragma once
// The shell's one preference of its own, closeToTray: whether closing the main window keeps
// the program running in the tray. ShellSettings holds it while the program runs; the file
// shell-settings.json in the application data directory keeps it between runs.
#include <atomic>
#include <expected>
#include <filesystem>
#include <string>

#include "util/save_trouble.hpp"

namespace mvn::settings {

inline constexpr const char* shell_settings_file_name = "shell-settings.json";

// Managed state, registered once at set-up. The flag is read by the close handling and the
// tray and written by the tray's menu handler; all run on the main thread, so plain atomic
// loads and stores do and there is no lock to lose.
class ShellSettings {
public:
    ShellSettings(std::filesystem::path settings_path, bool close_to_tray)
        : path_(std::move(settings_path)), close_to_tray_(close_to_tray) {}

    const std::filesystem::path& path() const { return path_; }
    bool close_to_tray() const { return close_to_tray_.load(std::memory_order_relaxed); }
    // Does not save the file: the caller saves with save_shell_settings.
    void set_close_to_tray(bool value) { close_to_tray_.store(value, std::memory_order_relaxed); }
    // Reports failed saves of the file, once for a run of them (main thread).
    util::SaveTrouble& save_trouble() { return save_trouble_; }

private:
    const std::filesystem::path path_;
    std::atomic<bool> close_to_tray_;
    util::SaveTrouble save_trouble_{"设置"};
};

// closeToTray as the file holds it. A missing, unreadable, non-UTF-8, malformed or unexpected
// file yields the default, true, silently; the file is never written here.
bool load_shell_settings(const std::filesystem::path& settings_path);

// Writes exactly {"closeToTray":true} or {"closeToTray":false}, creating the directory first.
// The text goes to a temporary file beside the settings file, which then replaces it, so a
// save cut short leaves the previous file whole. On failure (the file unchanged) the reason;
// the flag in memory keeps the user's choice for this run.
std::expected<void, std::string> save_shell_settings(const std::filesystem::path& settings_path, bool close_to_tray);

}  // namespace mvn::settings
