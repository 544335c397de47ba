/*
 * Tests the Windows process launcher against a peer program whose mode is chosen by its first
 * argument. It covers a shared log, termination and job-based trees, the PATH search, environment
 * order, the working folder and handle inheritance. Output is read back with carriage returns
 * removed, so expectations use plain newlines. Tests that change the current folder, PATH or the
 * standard handles restore them before any fatal assertion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "os/process.hpp"
#include "os/wide_win.hpp"
#include "os/win_test_support.hpp"

namespace {

using namespace mvn::os;

// Reads the file in binary and drops every '\r'. A missing file gives an empty string, which the
// pid wait below relies on.
std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string s{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::erase(s, '\r');
    return s;
}

TEST(WinProcess, BothStreamsShareOneLogInOrderWithTheEnvironmentAdded) {
    const auto log = std::filesystem::temp_directory_path() / (mvn::test::unique_name("mvn-log") + ".log");
    // Variable names on Windows ignore case, so adding "mvn_peer_b" must replace this value; the
    // peer then reports B=new.
    SetEnvironmentVariableW(L"MVN_PEER_B", L"old");
    {
        auto out = create_truncate(log);
        ASSERT_TRUE(out) << out.error();
        auto err = (*out)->duplicate();
        ASSERT_TRUE(err) << err.error();
        ProcessLaunch launch{.program = mvn::test::peer_path().string(),
                         .args = {"streams"},
                         .env_additions = {{"MVN_PEER_A", "1"}, {"mvn_peer_b", "new"}},
                         .stdin_stream = NullStream{},
                         .stdout_stream = out->get(),
                         .stderr_stream = err->get()};
        auto child = start_process(launch);
        ASSERT_TRUE(child) << child.error();
        out->reset();  // only the child holds the log now
        err->reset();
        auto code = (*child)->wait();
        ASSERT_TRUE(code);
        // 7 is the peer's exit code in its streams mode, here and in the PATH tests below.
        EXPECT_EQ(*code, 7);
    }
    EXPECT_EQ(read_text(log), "out1\nerr1\nout2\nerr2\nout3\nerr3\nA=1 B=new args=1\nstdin=empty\n");
    std::filesystem::remove(log);
}

TEST(WinProcess, TerminateEndsARunningChildWithCodeOne) {
    auto child = start_process({.program = mvn::test::peer_path().string(), .args = {"sleep"}, .env_additions = {},
                                .stdin_stream = NullStream{}, .stdout_stream = NullStream{}, .stderr_stream = NullStream{}});
    ASSERT_TRUE(child) << child.error();
    // A value with no code inside means the child is still running.
    auto running = (*child)->try_wait();
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->has_value());
    ASSERT_TRUE((*child)->terminate());
    auto code = (*child)->wait();
    ASSERT_TRUE(code);
    // On this platform a terminated child reports exit code 1, not -1 as on POSIX.
    EXPECT_EQ(*code, 1);
    EXPECT_EQ((*child)->try_wait().value(), std::optional<int>(1));
    EXPECT_TRUE((*child)->terminate()) << "an ended process counts as terminated";
}

// An own tree runs in a job object: terminating it, or releasing the handle, ends the
// grandchild too.
TEST(WinProcess, AnOwnTreeEndsWhole) {
    for (const bool by_release : {false, true}) {
        SCOPED_TRACE(by_release ? "released" : "terminated");
        const auto pid_file = std::filesystem::temp_directory_path() / (mvn::test::unique_name("mvn-tree") + ".pid");
        auto child = start_process({.program = mvn::test::peer_path().string(), .args = {"tree", pid_file.string()}, .env_additions = {},
                                    .stdin_stream = NullStream{}, .stdout_stream = NullStream{},
                                    .stderr_stream = NullStream{}, .own_tree = true});
        ASSERT_TRUE(child) << child.error();
        // Under load Wine once showed the file before its text read back: wait for the text itself.
        std::string text;
        // Polls every 10 ms for up to 3000 rounds, about 30 seconds.
        for (int i = 0; i < 3000 && (text = read_text(pid_file)).empty(); ++i) Sleep(10);
        DWORD pid = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), pid);
        ASSERT_TRUE(parsed.ec == std::errc{} && pid != 0) << "the grandchild's id: \"" << text << '"';
        // SYNCHRONIZE is the only right needed to wait on the grandchild.
        HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, pid);
        ASSERT_NE(grandchild, nullptr);
        EXPECT_EQ(WaitForSingleObject(grandchild, 0), WAIT_TIMEOUT);
        if (by_release) {
            // The child is only destroyed, with no terminate call, and the grandchild must still
            // end.
            child->reset();
        } else {
            ASSERT_TRUE((*child)->terminate());
            EXPECT_EQ((*child)->wait().value(), 1);
        }
        EXPECT_EQ(WaitForSingleObject(grandchild, 30000), WAIT_OBJECT_0);
        CloseHandle(grandchild);
        std::filesystem::remove(pid_file);
    }
}

TEST(WinProcess, ProgramsAreFoundOnPathButNeverInTheCurrentDirectory) {
    const auto dir = mvn::test::peer_path().parent_path();
    wchar_t old_cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old_cwd);
    // The first call returns the size including the terminator, or 0 when PATH is unset; resize
    // then drops the terminator.
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring old_path(n, L'\0');
    GetEnvironmentVariableW(L"PATH", old_path.data(), n);
    old_path.resize(n ? n - 1 : 0);

    // The peer sits in the current folder, so a search that looked there would find the bare name
    // "win_peer".
    SetCurrentDirectoryW(dir.c_str());
    const ProcessLaunch launch{.program = "win_peer", .args = {"streams"}, .env_additions = {}, .stdin_stream = NullStream{},
                           .stdout_stream = NullStream{}, .stderr_stream = NullStream{}};
    auto planted = start_process(launch);
    EXPECT_FALSE(planted) << "started from the current directory";
    if (!planted) {
        EXPECT_TRUE(planted.error().ends_with("(os error 2)")) << planted.error();
    }

    // Putting the same folder first on PATH makes the identical launch succeed.
    SetEnvironmentVariableW(L"PATH", (dir.wstring() + L";" + old_path).c_str());
    auto found = start_process(launch);
    SetEnvironmentVariableW(L"PATH", old_path.c_str());
    SetCurrentDirectoryW(old_cwd);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ((*found)->wait().value(), 7);
}

// Relative and empty PATH entries name the current folder, or one below it: they are passed over.
TEST(WinProcess, RelativePathEntriesAreNeverSearched) {
    const auto dir = mvn::test::peer_path().parent_path();
    wchar_t old_cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old_cwd);
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring old_path(n, L'\0');
    GetEnvironmentVariableW(L"PATH", old_path.data(), n);
    old_path.resize(n ? n - 1 : 0);
    SetCurrentDirectoryW(dir.parent_path().c_str());
    // Every entry below is relative: a bare folder name, a ".\" form, one after an empty entry, a
    // quoted one after ".", and a drive-relative one.
    const std::wstring below = dir.filename().wstring();
    for (const std::wstring& entry : {below, L".\\" + below, L";" + below, std::wstring(L".;") + L"\"" + below + L"\"",
                                      dir.wstring().substr(0, 2) + below /* "C:name": relative to the drive's folder */}) {
        SCOPED_TRACE(mvn::os::narrow(entry));
        SetEnvironmentVariableW(L"PATH", entry.c_str());
        auto found = start_process({.program = "win_peer", .args = {"streams"}, .env_additions = {},
                                    .stdin_stream = NullStream{}, .stdout_stream = NullStream{},
                                    .stderr_stream = NullStream{}});
        EXPECT_FALSE(found) << "started through a relative PATH entry";
    }
    // A quoted absolute entry counts.
    SetEnvironmentVariableW(L"PATH", (L"\"" + dir.wstring() + L"\"").c_str());
    // A quoted absolute entry counts, so the peer starts.
    auto quoted = start_process({.program = "win_peer", .args = {"streams"}, .env_additions = {},
                                 .stdin_stream = NullStream{}, .stdout_stream = NullStream{},
                                 .stderr_stream = NullStream{}});
    SetEnvironmentVariableW(L"PATH", old_path.c_str());
    SetCurrentDirectoryW(old_cwd);
    ASSERT_TRUE(quoted) << quoted.error();
    EXPECT_EQ((*quoted)->wait().value(), 7);
}

// CreateProcessW wants the block it is given sorted by name, compared in upper case (so "_"
// comes after the letters); the child starts in the folder named for it. (Wine moves a few
// variables of its own in the child: the order is read among the added ones, given unsorted.)
TEST(WinProcess, TheChildsEnvironmentIsSortedAndItStartsInTheGivenFolder) {
    const auto work = std::filesystem::temp_directory_path() / mvn::test::unique_name("mvn-cwd");
    std::filesystem::create_directories(work);
    const auto out_path = work / "env.txt";
    {
        auto out = create_truncate(out_path);
        ASSERT_TRUE(out) << out.error();
        // Upper-cased, the names compare as AAA_MVN_FIRST < MVN_PEER_B < PATH_ < _MVN_LAST, since
        // 'M' < 'P' < '_'. The peer must list them in that order though they are given unsorted.
        auto child = start_process({.program = mvn::test::peer_path().string(), .args = {"env"},
                                    .env_additions = {{"mvn_peer_b", "x"}, {"_MVN_LAST", "z"}, {"Path_", "y"},
                                                      {"AAA_MVN_FIRST", "1"}},
                                    .stdin_stream = NullStream{}, .stdout_stream = out->get(),
                                    .stderr_stream = NullStream{}, .working_dir = work});
        ASSERT_TRUE(child) << child.error();
        out->reset();
        ASSERT_EQ((*child)->wait().value(), 0);
    }
    std::vector<std::string> lines;
    std::string text = read_text(out_path);
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    ASSERT_GE(lines.size(), 5u);
    // The peer's first line is its working folder, compared as a path so separators and form
    // match.
    EXPECT_EQ(std::filesystem::path(lines[0]), work);
    std::vector<std::string> added;
    for (const auto& name : lines)
        if (name == "AAA_MVN_FIRST" || name == "mvn_peer_b" || name == "Path_" || name == "_MVN_LAST") added.push_back(name);
    EXPECT_EQ(added, (std::vector<std::string>{"AAA_MVN_FIRST", "mvn_peer_b", "Path_", "_MVN_LAST"}));
    std::error_code ignored;  // Wine may hold the child's folder a moment longer
    std::filesystem::remove_all(work, ignored);

    for (const char* bad : {"", "A=B"}) {
        auto refused = start_process({.program = mvn::test::peer_path().string(), .args = {"env"},
                                      .env_additions = {{bad, "x"}}, .stdin_stream = NullStream{},
                                      .stdout_stream = NullStream{}, .stderr_stream = NullStream{}});
        EXPECT_FALSE(refused) << "variable name \"" << bad << '"';
    }
}

// An inheritable handle the shell holds (here a pipe's write end) reaches no child: neither one
// given its streams nor one that has none to pass, as a program without a console has.
TEST(WinProcess, AnInheritableHandleNotPassedIsNotInherited) {
    struct Case {
        const char* name;
        bool no_standard_handles;
    };
    for (const Case c : {Case{"null streams", false}, Case{"no standard handles", true}}) {
        SCOPED_TRACE(c.name);
        // An inheritable pipe whose read end is then made non-inheritable, so the write end is the
        // only handle a child could get.
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE read_end = nullptr, write_end = nullptr;
        ASSERT_TRUE(CreatePipe(&read_end, &write_end, &sa, 0));
        SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        const HANDLE saved[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                 GetStdHandle(STD_ERROR_HANDLE)};
        ProcessLaunch launch{.program = mvn::test::peer_path().string(),
                             .args = {"write-handle", std::to_string(reinterpret_cast<std::uintptr_t>(write_end))},
                             .env_additions = {}};
        if (c.no_standard_handles) {
            // This process's standard handles are cleared and the launch sets no streams, as for a
            // program without a console.
            for (DWORD id : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) SetStdHandle(id, nullptr);
        } else {
            launch.stdin_stream = launch.stdout_stream = launch.stderr_stream = NullStream{};
        }
        auto child = start_process(launch);
        SetStdHandle(STD_INPUT_HANDLE, saved[0]);
        SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
        SetStdHandle(STD_ERROR_HANDLE, saved[2]);
        ASSERT_TRUE(child) << child.error();
        EXPECT_EQ((*child)->wait().value(), 0);
        // With every writer closed, ReadFile returns at end of pipe with nothing read. Bytes are
        // there only if the child wrote through the handle.
        CloseHandle(write_end);  // the last writer, unless the child had one
        char buffer[16];
        DWORD got = 0;
        const BOOL read = ReadFile(read_end, buffer, sizeof buffer, &got, nullptr);
        EXPECT_FALSE(read && got > 0) << "the child wrote through an inherited handle: "
                                      << std::string(buffer, read ? got : 0);
        CloseHandle(read_end);
    }
}

}  // namespace

namespace {

// Two handles from one create_truncate and its duplicate share a position, so "cd" lands after
// "ab".
TEST(WinProcess, WritesThroughEitherHandleShareOnePosition) {
    const auto path = std::filesystem::temp_directory_path() / (mvn::test::unique_name("mvn-dup") + ".txt");
    {
        auto a = mvn::os::create_truncate(path);
        ASSERT_TRUE(a) << a.error();
        auto b = (*a)->duplicate();
        ASSERT_TRUE(b) << b.error();
        const std::uint8_t ab[] = {'a', 'b'}, cd[] = {'c', 'd'};
        ASSERT_TRUE((*a)->write_all(ab));
        ASSERT_TRUE((*b)->write_all(cd));
    }
    EXPECT_EQ(read_text(path), "abcd");
    std::filesystem::remove(path);
}

}  // namespace
