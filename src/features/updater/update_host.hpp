#pragma once
// What the running shell lends the updater: its arguments, its program path, and the way
// out of the process when an installer takes over.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mvn::updater {

struct UpdateHost {
    // The arguments the shell was started with, without the program name; the installer
    // passes them on when it starts the new version.
    std::vector<std::string> args;
    std::function<std::expected<std::filesystem::path, std::string>()> executable_path;
    // The window shell's clean-up before the process ends: hides the windows, releases resources.
    std::function<void()> pre_exit_cleanup;
    // Ends the process with the code; does not return in the shell.
    std::function<void(int)> exit_process;
    // Receives each diagnostic line, without its line end; standard error when empty.
    std::function<void(std::string_view)> diagnostic;
    // Returns when the task may begin its work: once the start is over, so that the check does
    // not compete with the first page. Empty: at once.
    std::function<void()> wait_for_start;
    // True once the shell is ending: the task stops before its next step (and never hands over
    // to an installer then). Empty: never.
    std::function<bool()> stopping;
    // The folders of per-machine installations (Program Files); empty: this system's own.
    std::function<std::vector<std::filesystem::path>()> program_files;
    // The organisation's policies: no update check at all, or the manifest asked for at its
    // mirror instead of the configured endpoints (the packages' signature rule is unchanged).
    bool turned_off_by_policy = false;
    std::optional<std::string> policy_manifest_url;
    // The organisation's proxy for the check and the download (os::HttpRequest's proxy and
    // no_proxy); empty: the system's settings.
    std::string proxy;
    std::string no_proxy;
};

}  // namespace mvn::updater
