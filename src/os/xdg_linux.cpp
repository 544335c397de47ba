/*
 * Resolves XDG base directories from the environment, falling back to the home directory. It also
 * edits desktop-entry content line by line, reads whole files and replaces files atomically. The
 * desktop-entry helpers split content into lines and track which [group] each line is in through
 * the headers. They match keys by the trimmed text before '='. write_file_atomically writes a
 * temporary file in the target's directory and renames it into place.
 */
#include "os/xdg.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "os/system_error.hpp"

namespace mvn::os {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and a relative value are both treated as absent, so the caller falls back
    // to its default under the home directory.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::expected<std::filesystem::path, std::string> home_dir() {
    if (auto home = absolute_env("HOME")) return *home;
    // Without a usable HOME, the password entry of the real user ID supplies the directory.
    // sysconf gives the buffer size that entry needs, or -1 when it is unknown, and then 16384
    // bytes are used.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::unexpected("the home directory is unknown");
    return std::filesystem::path(found->pw_dir);
}

std::expected<std::filesystem::path, std::string> base_dir(const char* variable, const char* under_home) {
    if (auto dir = absolute_env(variable)) return *dir;
    auto home = home_dir();
    if (!home) return home;
    // For example, HOME=/home/u with no XDG_CONFIG_HOME gives /home/u/.config.
    return *home / under_home;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A final '\n' adds no empty last line, while empty lines in the middle are kept; "a\n\nb\n" gives
// "a", "", "b".
std::vector<std::string_view> split_lines(std::string_view content) {
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        lines.push_back(content.substr(0, end));
        if (end == std::string_view::npos) break;
        content.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::string_view> group_header(std::string_view line) {
    line = trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    // "[Desktop Entry]" yields "Desktop Entry", and the name between the brackets is not trimmed.
    return line.substr(1, line.size() - 2);
}

// The key of a "key=value" line; none for comments, blank lines and headers.
std::optional<std::string_view> line_key(std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '#' || t.front() == '[') return std::nullopt;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // For "  Exec = run %f" the key is "Exec".
    return trim(t.substr(0, eq));
}

std::unexpected<std::string> errno_error() { return std::unexpected(last_system_error_text()); }

}  // namespace

std::expected<std::filesystem::path, std::string> xdg_config_home() { return base_dir("XDG_CONFIG_HOME", ".config"); }
std::expected<std::filesystem::path, std::string> xdg_data_home() { return base_dir("XDG_DATA_HOME", ".local/share"); }

std::expected<std::filesystem::path, std::string> xdg_runtime_dir() {
    if (auto dir = absolute_env("XDG_RUNTIME_DIR")) return *dir;
    return base_dir("XDG_CACHE_HOME", ".cache");
}

std::string desktop_exec_arg(std::string_view arg) {
    std::string out = "\"";
    for (char c : arg) {
        switch (c) {
            // The quoting rule's backslash, itself escaped by the string rule.
            case '"': out += "\\\\\""; break;
            case '`': out += "\\\\`"; break;
            case '$': out += "\\\\$"; break;
            case '\\': out += "\\\\\\\\"; break;
            // The string rule's escapes; "%" would start a field code.
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '%': out += "%%"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

std::optional<std::string> desktop_entry_value(std::string_view content, std::string_view group,
                                               std::string_view key) {
    bool in_group = false;
    for (std::string_view line : split_lines(content)) {
        if (auto header = group_header(line)) {
            // Each header decides afresh whether the following lines belong to the wanted group,
            // so a group that appears again later is searched too.
            in_group = *header == group;
            continue;
        }
        if (!in_group) continue;
        // The value is what follows the first '=' on the line, trimmed. The first matching line in
        // the group wins.
        if (auto k = line_key(line); k && *k == key) return std::string(trim(line.substr(line.find('=') + 1)));
    }
    return std::nullopt;
}

std::string with_desktop_entry_value(std::string_view content, std::string_view group, std::string_view key,
                                     std::string_view value) {
    std::vector<std::string> lines;
    for (std::string_view line : split_lines(content)) lines.emplace_back(line);
    const std::string entry = std::string(key) + "=" + std::string(value);

    // This starts just after the header and moves past each non-blank line of the group. An added
    // key therefore lands before any blank lines that separate the group from the next one.
    std::optional<std::size_t> insert_at;  // after the group's last non-blank line
    bool in_group = false;
    bool done = false;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        if (auto header = group_header(lines[i])) {
            // Only the first section with the group's name is searched and edited; the scan stops
            // at the next header.
            if (in_group) break;
            in_group = *header == group;
            if (in_group) insert_at = i + 1;
            continue;
        }
        if (!in_group) continue;
        if (auto k = line_key(lines[i]); k && *k == key) {
            lines[i] = entry;
            done = true;
        } else if (!trim(lines[i]).empty()) {
            insert_at = i + 1;
        }
    }
    if (!done) {
        if (insert_at) {
            lines.insert(lines.begin() + std::ptrdiff_t(*insert_at), entry);
        } else {
            // A blank line separates the new group from the content above it.
            if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + std::string(group) + "]");
            lines.push_back(entry);
        }
    }
    std::string out;
    // Every line ends in '\n', including the last, so content without a final line end gains one.
    for (const auto& line : lines) out += line + "\n";
    return out;
}

std::expected<std::optional<std::string>, std::string> read_file_if_exists(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file and a path component that is not a directory both mean there is no file.
        // Any other open failure is an error.
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>{};  // cannot exist
        return errno_error();
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // An interrupted read is retried. Otherwise errno is saved before close can change it.
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return std::unexpected(system_error_text(code));
        }
        if (n == 0) break;
        content.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return std::optional<std::string>(std::move(content));
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    // A symbolic link (a managed dotfile) keeps pointing at the file it names: write that file.
    std::filesystem::path target = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto resolved = std::filesystem::weakly_canonical(path, ec);
        // If resolving fails, the target stays the link's own path, and the rename then replaces
        // the link itself.
        if (!ec) target = resolved;
    }
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(system_error_text(ec.value()));

    // The temporary file is a hidden name beside the target, such as ".mimeapps.list.XXXXXX".
    // mkostemp replaces the six Xs and creates the file exclusively. The file is therefore on the
    // same file system, which lets the rename be atomic.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno_error();
    auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(system_error_text(code));
    };
    struct stat old{};
    // The new file keeps the permission bits of the file it replaces, and a file that does not
    // exist yet gets 0644.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return abandon(errno);
    // write may accept fewer bytes than asked, so the loop moves past what was written until
    // nothing is left.
    for (std::string_view rest = content; !rest.empty();) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        rest.remove_prefix(std::size_t(n));
    }
    // The data is flushed to storage before the rename puts it under the target name.
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return std::unexpected(system_error_text(code));
    }
    // rename swaps in the new content in one step. If it fails, the temporary file is removed and
    // the target keeps its old content.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        return std::unexpected(system_error_text(code));
    }
    return {};
}

}  // namespace mvn::os
