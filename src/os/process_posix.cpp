#include "os/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "os/file_handle_posix.hpp"
#include "os/system_error.hpp"

namespace mvn::os {

namespace {

class PosixProcess final : public Process {
public:
    PosixProcess(pid_t pid, bool own_group) : pid_(pid), own_group_(own_group) {}

    // An ended child is reaped here so it does not linger as a zombie; a running one is left alone.
    ~PosixProcess() override {
        if (!exit_code_) try_wait();
    }

    std::expected<std::optional<int>, std::string> try_wait() override {
        if (exit_code_) return exit_code_;
        return reap(WNOHANG);
    }

    std::expected<void, std::string> terminate() override {
        // Once reaped, the pid may belong to another process: never signal it again.
        if (exit_code_) return {};
        // Until it is reaped, the child's pid is also its group's id: the group is still ours.
        if (own_group_ && kill(-pid_, SIGKILL) == 0) return {};
        if (kill(pid_, SIGKILL) != 0 && errno != ESRCH) return std::unexpected(last_system_error_text());
        return {};
    }

    std::expected<int, std::string> wait() override {
        if (exit_code_) return *exit_code_;
        auto code = reap(0);
        if (!code) return std::unexpected(code.error());
        return **code;
    }

private:
    std::expected<std::optional<int>, std::string> reap(int options) {
        int status = 0;
        pid_t r;
        do r = waitpid(pid_, &status, options);
        while (r < 0 && errno == EINTR);
        if (r < 0) return std::unexpected(last_system_error_text());
        if (r == 0) return std::nullopt;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exit_code_;
    }

    pid_t pid_;
    bool own_group_;
    std::optional<int> exit_code_;
};

// Finds a program the way execvp would, except that empty and relative PATH entries (which
// name the current directory) are skipped: a file dropped into the working directory must
// never run in place of the real program.
std::expected<std::string, int> find_program(const std::string& program) {
    if (program.empty()) return std::unexpected(ENOENT);
    if (program.find('/') != std::string::npos) {
        if (program.front() == '/') return program;
        return std::unexpected(ENOENT);
    }
    std::string search;
    if (const char* path = std::getenv("PATH")) {
        search = path;
    } else {
        search.resize(confstr(_CS_PATH, nullptr, 0));
        confstr(_CS_PATH, search.data(), search.size());
        search.resize(search.size() ? search.size() - 1 : 0);
    }
    int error = ENOENT;
    for (std::size_t begin = 0; begin <= search.size();) {
        std::size_t end = search.find(':', begin);
        if (end == std::string::npos) end = search.size();
        const std::string_view dir(search.data() + begin, end - begin);
        begin = end + 1;
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate(dir);
        if (candidate.back() != '/') candidate += '/';
        candidate += program;
        struct stat st {};
        if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        error = EACCES;
    }
    return std::unexpected(error);
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The parent's environment with the additions replacing variables of the same name.
std::expected<std::vector<std::string>, int> child_environment(const ProcessLaunch& launch) {
    std::vector<std::string> env;
    for (const auto& [name, value] : launch.env_additions)
        if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value))
            return std::unexpected(EINVAL);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& addition : launch.env_additions) replaced = replaced || addition.first == name;
        if (!replaced) env.emplace_back(text);
    }
    for (const auto& [name, value] : launch.env_additions) env.push_back(name + "=" + value);
    return env;
}

// Owns what a spawn needs until posix_spawn has returned.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attr_);
        posix_spawn_file_actions_destroy(&actions_);
        for (int fd : spare_fds_) close(fd);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int stream(const StreamChoice& launch, int target, int null_flags) {
        if (std::holds_alternative<InheritStream>(launch)) return 0;
        if (std::holds_alternative<NullStream>(launch))
            return posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", null_flags, 0);
        const auto* handle = dynamic_cast<const PosixFileHandle*>(std::get<const FileHandle*>(launch));
        if (handle == nullptr) return EINVAL;
        int fd = handle->fd();
        // A source among 0..2 could be overwritten by an earlier dup2 of this same spawn.
        if (fd <= STDERR_FILENO) {
            fd = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            if (fd < 0) return errno;
            spare_fds_.push_back(fd);
        }
        return posix_spawn_file_actions_adddup2(&actions_, fd, target);
    }

    int working_dir(const std::filesystem::path& dir) {
        if (dir.empty()) return 0;
        if (!dir.is_absolute() || has_nul(dir.native())) return EINVAL;
        return posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str());
    }

    int own_group() {
        if (int rc = posix_spawnattr_setpgroup(&attr_, 0)) return rc;
        flags_ |= POSIX_SPAWN_SETPGROUP;
        return 0;
    }

    int finish() {
        // Only the three standard streams reach the child, whatever else the shell has open.
        if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) return rc;
        // Start from a clean signal state: nothing blocked, nothing ignored (GLib ignores SIGPIPE).
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int rc = posix_spawnattr_setsigmask(&attr_, &none)) return rc;
        if (int rc = posix_spawnattr_setsigdefault(&attr_, &all)) return rc;
        return posix_spawnattr_setflags(&attr_, short(flags_ | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attr() const { return &attr_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
    std::vector<int> spare_fds_;
    int flags_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<Process>, std::string> start_process(const ProcessLaunch& launch) {
    auto fail = [](int code) { return std::unexpected(system_error_text(code)); };
    for (const auto& arg : launch.args)
        if (has_nul(arg)) return fail(EINVAL);
    auto path = find_program(launch.program);
    if (!path) return fail(path.error());
    auto env = child_environment(launch);
    if (!env) return fail(env.error());

    SpawnSetup setup;
    if (int rc = setup.stream(launch.stdin_stream, STDIN_FILENO, O_RDONLY)) return fail(rc);
    if (int rc = setup.stream(launch.stdout_stream, STDOUT_FILENO, O_WRONLY)) return fail(rc);
    if (int rc = setup.stream(launch.stderr_stream, STDERR_FILENO, O_WRONLY)) return fail(rc);
    if (int rc = setup.working_dir(launch.working_dir)) return fail(rc);
    if (launch.own_tree)
        if (int rc = setup.own_group()) return fail(rc);
    if (int rc = setup.finish()) return fail(rc);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const auto& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : *env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    if (int rc = posix_spawn(&pid, path->c_str(), setup.actions(), setup.attr(), argv.data(), envp.data()))
        return fail(rc);
    return std::make_unique<PosixProcess>(pid, launch.own_tree);
}

}  // namespace mvn::os
