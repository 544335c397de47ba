#include "features/updater/installer_command.hpp"

#include <vector>

#include "features/updater/path_text.hpp"

namespace mvn::updater {
namespace {

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

}  // namespace

std::string quote_windows_argument(std::string_view arg) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') out.append(2 * backslashes + 1, '\\');
        else out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

std::string shell_argument(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t/\"") == std::string_view::npos) return std::string(arg);
    // The installer ends a quoted argument at the next quote whatever stands before it, and reads
    // one that starts with "/" as a switch of its own: neither may stand inside. A quote becomes
    // %22 and a leading "/" %2F, as a URL (the only argument with content) writes them.
    std::string out = "\"";
    for (std::size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] == '"') out += "%22";
        else if (arg[i] == '/' && i == 0) out += "%2F";
        else out += arg[i];
    }
    // Backslashes before the closing quote are doubled so that the program reads them back.
    const auto trailing = out.size() - 1 - out.find_last_not_of('\\');
    out.append(trailing, '\\');
    out += '"';
    return out;
}

InstallerCommand installer_command(InstallerKind kind, const std::filesystem::path& installer, InstallMode mode,
                                   std::span<const std::string> shell_args,
                                   std::span<const std::string> installer_args,
                                   const std::optional<std::filesystem::path>& system_root,
                                   const std::filesystem::path& program_dir) {
    std::vector<std::string> params;
    if (kind == InstallerKind::program) {
        if (mode == InstallMode::quiet) params = {"/S", "/R"};
        if (mode == InstallMode::passive) params = {"/P", "/R"};
        params.push_back("/UPDATE");
        params.push_back("/ARGS");
        for (const auto& a : shell_args) params.push_back(shell_argument(a));
        params.insert(params.end(), installer_args.begin(), installer_args.end());
        // The folder of the running copy, not whatever the registry names: a copy started from
        // elsewhere updates itself, never another installation. The installer takes the rest of
        // the line as the folder, unquoted, so it comes last.
        if (!program_dir.empty()) params.push_back("/D=" + path_text(program_dir.lexically_normal().make_preferred()));
        return {installer, join(params)};
    }

    params = {"/i", quote_windows_argument(path_text(installer))};
    params.push_back(mode == InstallMode::basic_ui ? "/qb+" : mode == InstallMode::quiet ? "/quiet" : "/passive");
    params.push_back("/promptrestart");
    params.insert(params.end(), installer_args.begin(), installer_args.end());
    params.push_back("AUTOLAUNCHAPP=True");
    // Inside a quoted property value a double quote is written twice.
    std::string launch_args;
    for (const auto& a : shell_args) {
        if (!launch_args.empty()) launch_args += ' ';
        for (char c : shell_argument(a)) launch_args.append(c == '"' ? 2 : 1, c);
    }
    params.push_back("LAUNCHAPPARGS=\"" + launch_args + "\"");
    std::filesystem::path msiexec = "msiexec.exe";
    if (system_root) msiexec = *system_root / "System32" / "msiexec.exe";
    return {msiexec, join(params)};
}

}  // namespace mvn::updater
