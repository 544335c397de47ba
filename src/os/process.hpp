#pragma once
// Child processes: started with redirected standard streams and environment additions, asked
// without waiting whether they ended, terminated, waited for, released. process_posix.cpp
// (a PATH search that never looks in the current directory, posix_spawn, SIGKILL, waitpid) and
// process_win.cpp (CreateProcessW with CREATE_NO_WINDOW, TerminateProcess with code 1,
// WaitForSingleObject, job objects) implement it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mvn::os {

// An open OS file handle (fd / HANDLE), owned; closed on destruction.
class FileHandle {
public:
    virtual ~FileHandle() = default;
    // A second handle of the same open file: both share one file position.
    virtual std::expected<std::unique_ptr<FileHandle>, std::string> duplicate() const = 0;
    // Writes every byte at the current position (retrying short writes). Errors: system error text.
    virtual std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) = 0;
};

// Creates the file, or truncates it to empty, for writing. Errors: system error text.
std::expected<std::unique_ptr<FileHandle>, std::string> create_truncate(const std::filesystem::path& path);

struct InheritStream {};  // the parent's own stream
struct NullStream {};     // the null device
using StreamChoice = std::variant<InheritStream, NullStream, const FileHandle*>;

struct ProcessLaunch {
    // An absolute path, or a name looked up in the PATH's absolute entries only (never in the
    // current directory, never through an empty or relative entry).
    std::string program;
    std::vector<std::string> args;  // not including the program itself
    std::vector<std::pair<std::string, std::string>> env_additions;  // replace same-named variables
    StreamChoice stdin_stream = InheritStream{};
    StreamChoice stdout_stream = InheritStream{};
    StreamChoice stderr_stream = InheritStream{};
    // The folder the child starts in; empty: the shell's own current folder.
    std::filesystem::path working_dir{};
    // The process heads a tree of its own, and terminate() ends the whole tree: on POSIX the
    // child leads a new process group, which terminate() kills; on Windows it runs in a job
    // object that kills every process in it when terminated, when the handle is released or
    // when this process ends (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE).
    bool own_tree = false;
};

class Process {
public:
    // Releases the handle; the process itself is left alone (but see ProcessLaunch::own_tree).
    virtual ~Process() = default;
    // Without waiting: the exit code when it has ended, nullopt while it runs.
    virtual std::expected<std::optional<int>, std::string> try_wait() = 0;
    // Forced termination (exit code 1 on Windows, SIGKILL on POSIX), of the whole tree for an
    // own_tree process; an ended process counts as terminated.
    virtual std::expected<void, std::string> terminate() = 0;
    // Waits without a time limit; the exit code (-1 when ended by a signal).
    virtual std::expected<int, std::string> wait() = 0;
};

// Errors: system error text.
std::expected<std::unique_ptr<Process>, std::string> start_process(const ProcessLaunch& launch);

}  // namespace mvn::os
