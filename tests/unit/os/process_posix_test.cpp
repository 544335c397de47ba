/*
 * Tests the POSIX process launcher: standard streams, environment additions and the PATH search at
 * start, then waiting on, polling and terminating the process. Output is captured by giving the
 * child a file from create_truncate and reading the file once the child has ended. Errors come
 * back as the system's message followed by the errno, in the form "(os error N)".
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "os/process.hpp"
#include "support/scratch.hpp"

namespace {

using namespace mvn::os;
using mvn::test::read_file;
using mvn::test::ScopedEnv;
using mvn::test::TempDir;
using mvn::test::write_file;

// Builds a launch that sets only the program and its arguments, leaving every other field at its
// default.
ProcessLaunch command(std::string program, std::vector<std::string> args = {}) {
    ProcessLaunch launch;
    launch.program = std::move(program);
    launch.args = std::move(args);
    return launch;
}

// A failed start records a non-fatal failure and returns null, so callers can assert on the
// pointer.
std::unique_ptr<Process> start(const ProcessLaunch& launch) {
    auto process = start_process(launch);
    EXPECT_TRUE(process.has_value()) << process.error();
    return process ? std::move(*process) : nullptr;
}

// Runs the program to its end with standard output in a file; returns what it wrote.
std::string output_of(ProcessLaunch launch, const TempDir& dir) {
    auto out = create_truncate(dir / "out");
    EXPECT_TRUE(out.has_value());
    launch.stdout_stream = out->get();
    auto process = start(launch);
    if (!process) return {};
    // The test's handle is dropped once the child has its own, so only the child holds the file
    // while it runs.
    out->reset();
    EXPECT_EQ(process->wait().value(), 0);
    return read_file(dir / "out");
}

TEST(Process, BothOutputStreamsShareOneFilePositionAndStdinCanBeTheNullDevice) {
    TempDir dir;
    auto log = create_truncate(dir / "log");
    ASSERT_TRUE(log.has_value());
    auto log2 = (*log)->duplicate();
    ASSERT_TRUE(log2.has_value());
    // With standard input on the null device, cat reads end of file at once and the script goes
    // on. Inherited input could block it.
    auto launch = command("sh", {"-c", "echo out1; echo err2 >&2; echo out3; cat; echo err4 >&2"});
    launch.stdin_stream = NullStream{};
    launch.stdout_stream = log->get();
    launch.stderr_stream = log2->get();
    auto process = start(launch);
    ASSERT_TRUE(process);
    log->reset();
    log2->reset();
    EXPECT_EQ(process->wait().value(), 0);
    // Both handles share one position, so the lines sit in the order they were written. Had each
    // handle kept its own offset, later writes would overwrite earlier ones.
    EXPECT_EQ(read_file(dir / "log"), "out1\nerr2\nout3\nerr4\n");
}

TEST(Process, DuplicatesShareThePositionAndCreateTruncates) {
    TempDir dir;
    // The old content is longer than "abcd", so reading back exactly "abcd" shows the file was
    // truncated.
    write_file(dir / "f", "old content that is longer");
    auto a = create_truncate(dir / "f");
    ASSERT_TRUE(a.has_value());
    auto b = (*a)->duplicate();
    ASSERT_TRUE(b.has_value());
    const std::string ab = "ab", cd = "cd";
    ASSERT_TRUE((*a)->write_all({reinterpret_cast<const std::uint8_t*>(ab.data()), ab.size()}));
    // b writes after a's two bytes because the duplicate shares a's position.
    ASSERT_TRUE((*b)->write_all({reinterpret_cast<const std::uint8_t*>(cd.data()), cd.size()}));
    EXPECT_EQ(read_file(dir / "f"), "abcd");

    std::filesystem::create_directory(dir / "d");
    auto error = create_truncate(dir / "d");
    ASSERT_FALSE(error.has_value());
    // Creating over a directory fails with EISDIR, reported in the launcher's message format.
    EXPECT_EQ(error.error(), "Is a directory (os error 21)");
}

TEST(Process, EnvironmentAdditionsReplaceVariablesOfTheSameName) {
    TempDir dir;
    ScopedEnv replaced("MVN_TEST_REPLACED", "old");
    ScopedEnv kept("MVN_TEST_KEPT", "kept value");
    auto launch = command("env");
    launch.env_additions = {{"MVN_TEST_REPLACED", "new"}, {"MVN_TEST_ADDED", "a=b c"}};
    const auto env = output_of(launch, dir);
    std::multimap<std::string, std::string> vars;
    std::istringstream lines(env);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        vars.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    // A multimap keeps duplicate names, so a count of one shows the variable was replaced, not
    // appended a second time.
    ASSERT_EQ(vars.count("MVN_TEST_REPLACED"), 1u);
    EXPECT_EQ(vars.find("MVN_TEST_REPLACED")->second, "new");
    // Lines are split at the first '=', so a value holding '=' and a space must come through
    // intact.
    EXPECT_EQ(vars.find("MVN_TEST_ADDED")->second, "a=b c");
    EXPECT_EQ(vars.find("MVN_TEST_KEPT")->second, "kept value");

    // An empty name and a name containing '=' are both refused with EINVAL, and no child starts.
    for (const char* bad : {"", "A=B"}) {
        auto bad_launch = command("true");
        bad_launch.env_additions = {{bad, "x"}};
        auto error = start_process(bad_launch);
        ASSERT_FALSE(error.has_value());
        EXPECT_EQ(error.error(), "Invalid argument (os error 22)");
    }
}

TEST(Process, ArgumentsArriveUnchanged) {
    TempDir dir;
    // printf reuses its format for each argument. The output shows the empty argument kept and no
    // expansion of $HOME, the quotes or *.
    EXPECT_EQ(output_of(command("printf", {"[%s]", "a b", "", "ü\"'$HOME", "*"}), dir),
              "[a b][][ü\"'$HOME][*]");
}

// The search uses PATH alone: never the current directory, even when PATH names it.
TEST(Process, ProgramsAreFoundOnThePathButNeverInTheCurrentDirectory) {
    TempDir dir;
    const auto bin = dir / "bin";
    const auto cwd = dir / "cwd";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(cwd);
    write_file(bin / "mvn-probe", "#!/bin/sh\necho from-bin\n", true);
    write_file(cwd / "mvn-probe", "#!/bin/sh\necho from-cwd\n", true);
    write_file(cwd / "mvn-cwd-only", "#!/bin/sh\necho from-cwd\n", true);
    write_file(bin / "mvn-not-executable", "#!/bin/sh\n");

    const auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    struct Restore {
        std::filesystem::path path;
        ~Restore() { std::filesystem::current_path(path); }
    } restore{old_cwd};

    // PATH holds two empty entries, "." and the relative "cwd". None of them may be searched, so
    // the probe in bin is the one that runs.
    ScopedEnv path("PATH", "::.:cwd:" + bin.string() + ":/usr/bin:/bin");
    EXPECT_EQ(output_of(command("mvn-probe"), dir), "from-bin\n");

    struct Case {
        const char* program;
        const char* error;
    };
    // An explicit "./" name, a file without the execute bit and an empty name each fail with their
    // own errno.
    for (const Case c : {Case{"mvn-cwd-only", "No such file or directory (os error 2)"},
                         Case{"./mvn-cwd-only", "No such file or directory (os error 2)"},
                         Case{"mvn-not-executable", "Permission denied (os error 13)"},
                         Case{"", "No such file or directory (os error 2)"}}) {
        SCOPED_TRACE(c.program);
        auto error = start_process(command(c.program));
        ASSERT_FALSE(error.has_value());
        EXPECT_EQ(error.error(), c.error);
    }
}

TEST(Process, TryWaitTerminateAndWait) {
    // sleep would run for ten minutes, so try_wait must report it as still running.
    auto sleeper = start(command("sleep", {"600"}));
    ASSERT_TRUE(sleeper);
    EXPECT_EQ(sleeper->try_wait().value(), std::nullopt);
    EXPECT_TRUE(sleeper->terminate());
    // A child ended by a signal reports -1, and a later try_wait gives the same result again.
    EXPECT_EQ(sleeper->wait().value(), -1);
    EXPECT_EQ(sleeper->try_wait().value(), -1);
    EXPECT_TRUE(sleeper->terminate());  // ended and reaped: counts as terminated, signals nobody

    auto exits = start(command("sh", {"-c", "exit 3"}));
    ASSERT_TRUE(exits);
    std::optional<int> code;
    // value_or(-99) turns a failed try_wait into a value, so polling stops and the comparison with
    // 3 fails instead of waiting forever.
    EXPECT_TRUE(mvn::test::eventually([&] { return (code = exits->try_wait().value_or(-99)).has_value(); }));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(exits->wait().value(), 3);
}

// kill(pid, 0) still succeeds for a zombie, so the state letter is read from /proc. The search
// starts at the last ')', because the process name may itself contain ')'.
bool ended(pid_t pid) {
    // Gone, or a zombie nobody has reaped yet (an orphan waits for the system's reaper).
    if (kill(pid, 0) != 0) return errno == ESRCH;
    const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto after_name = stat.rfind(')');
    return after_name != std::string::npos && stat.compare(after_name, 3, ") Z") == 0;
}

// An own tree: the child leads its process group, and terminate() ends everything in it,
// also what the child left running in the background.
TEST(Process, TerminatingAnOwnTreeEndsTheChildAndWhatItStarted) {
    TempDir dir;
    // The background sleep's pid goes into a temporary file that is then renamed, so "pid" appears
    // only with its full text. $0 is the path passed after the script, and wait keeps sh alive.
    auto launch = command("sh", {"-c", "sleep 600 & echo $! > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; wait", (dir / "pid").string()});
    launch.own_tree = true;
    auto parent = start(launch);
    ASSERT_TRUE(parent);
    ASSERT_TRUE(mvn::test::eventually([&] { return std::filesystem::exists(dir / "pid"); }));
    const pid_t grandchild = std::stoi(read_file(dir / "pid"));
    // The grandchild's group differs from this process's, so the child leads a group of its own.
    const pid_t leader = getpgid(grandchild);
    EXPECT_NE(leader, getpgid(0)) << "a group of its own";
    EXPECT_FALSE(ended(grandchild));

    EXPECT_TRUE(parent->terminate());
    EXPECT_EQ(parent->wait().value(), -1);
    EXPECT_TRUE(mvn::test::eventually([&] { return ended(grandchild); }));
}

// Only the three standard streams reach the child, with default signal handling.
TEST(Process, ChildrenInheritNoOtherDescriptorsAndNoIgnoredSignals) {
    TempDir dir;
    const int leaky = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(leaky, 0);
    // dup2 gives the child a fixed number to probe under /proc/self/fd. The copy does not carry
    // close-on-exec.
    const int fd = dup2(leaky, 57);
    close(leaky);
    struct sigaction old {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // An ignored disposition survives exec, so the child shows SIGIPE ignored unless the launcher
    // resets it.
    sigaction(SIGPIPE, &ignore, &old);

    const auto fds = output_of(command("sh", {"-c", "test -e /proc/self/fd/57 && echo open || echo closed"}), dir);
    const auto status = output_of(command("cat", {"/proc/self/status"}), dir);
    // Both changes are undone before any check, so a failure cannot leave them in place for later
    // tests.
    sigaction(SIGPIPE, &old, nullptr);
    close(fd);

    EXPECT_EQ(fds, "closed\n");
    // The C library keeps its own two real-time signals (32, 33) out of reach; look at 1..31.
    auto signal_mask = [&](const std::string& field) {
        const auto at = status.find(field + ":\t");
        // Reads the 16 hex digits after "Field:\t". A missing field yields all bits set, so the
        // check fails.
        return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16);
    };
    EXPECT_EQ(signal_mask("SigIgn") & 0x7fffffffu, 0u) << status;
    EXPECT_EQ(signal_mask("SigBlk") & 0x7fffffffu, 0u) << status;
}

}  // namespace
