// A second program for the Windows tests: the other end of a hand-over, and a child process
// with known output.
//   win_peer streams            writes to both standard streams in a known order and reports its environment
//   win_peer sleep              waits until it is terminated
//   win_peer env                prints its current folder, then the names of its environment
//                               block in the order the block holds them, one a line (UTF-8)
//   win_peer touch <file>       creates <file> and exits
//   win_peer write-handle <number>  writes "leaked" through the handle of that value, if it has one
//   win_peer tree <file>        starts `win_peer report-sleep <file>` and waits
//   win_peer report-sleep <file> writes its process id to <file> and waits
//   win_peer bridge <data dir> <page url> <token> <stop file>
//                               the shell's bridge launch (consent given): writes the embedded
//                               agent into <data dir> and starts `node` on it; once <stop file>
//                               exists, stops it as the shell does. Prints the launch outcome.
//   win_peer guard <id> <text>  claims the instance guard with <text> as its hand-over payload;
//                               exit code 0 handed over, 3 no receiver, 4 it became the first,
//                               6 the running one did not answer
//   win_peer tray-drop          takes the shell's tray icon out of the notification area, as an
//                               Explorer that restarts loses it; exit code 1 when there was none
//   win_peer taskbar-created    announces a new taskbar to every top-level window, as Explorer
//                               does when it has started
//   win_peer hung-first <id> <file>
//                               claims the instance guard as the first, writes <file>, and then
//                               never runs its loop: a running shell that hangs
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <filesystem>

#include "features/bridge/bridge_state.hpp"
#include "features/bridge/launch.hpp"
#include "features/bridge/node_available.hpp"
#include "os/instance_guard.hpp"
#include "os/process.hpp"
#include "webshell/context_data.hpp"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "streams") {
        for (int i = 1; i <= 3; ++i) {
            std::fprintf(stdout, "out%d\n", i);
            std::fflush(stdout);
            std::fprintf(stderr, "err%d\n", i);
            std::fflush(stderr);
        }
        const char* a = std::getenv("MVN_PEER_A");
        const char* b = std::getenv("MVN_PEER_B");
        std::fprintf(stdout, "A=%s B=%s args=%d\n", a ? a : "(unset)", b ? b : "(unset)", argc - 1);
        char c;
        std::fprintf(stdout, "stdin=%s\n", std::fread(&c, 1, 1, stdin) == 0 ? "empty" : "data");
        return 7;
    }
    if (mode == "env") {
        const auto utf8 = [](std::wstring_view text) {
            std::string out(text.size() * 3, '\0');
            out.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), int(out.size()),
                                           nullptr, nullptr));
            return out;
        };
        wchar_t cwd[MAX_PATH];
        const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
        std::printf("%s\n", utf8({cwd, n}).c_str());
        wchar_t* env = GetEnvironmentStringsW();
        for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
            const std::wstring_view entry(p);
            std::printf("%s\n", utf8(entry.substr(0, entry.find(L'=', 1))).c_str());
        }
        FreeEnvironmentStringsW(env);
        return 0;
    }
    if (mode == "touch" && argc == 3) {
        FILE* f = std::fopen(argv[2], "w");
        if (!f) return 7;
        std::fclose(f);
        return 0;
    }
    if (mode == "write-handle" && argc == 3) {
        const auto value = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
        DWORD written = 0;
        (void)WriteFile(value, "leaked", 6, &written, nullptr);
        return 0;
    }
    if (mode == "sleep") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == "tree" && argc == 3) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        char narrow[MAX_PATH * 3];
        WideCharToMultiByte(CP_UTF8, 0, self, -1, narrow, sizeof narrow, nullptr, nullptr);
        auto child = mvn::os::start_process({.program = narrow, .args = {"report-sleep", argv[2]}, .env_additions = {},
                                             .stdin_stream = mvn::os::NullStream{}, .stdout_stream = mvn::os::NullStream{},
                                             .stderr_stream = mvn::os::NullStream{}});
        if (!child) return 6;
        Sleep(INFINITE);
        return 0;
    }
    if (mode == "report-sleep" && argc == 3) {
        const std::string tmp = std::string(argv[2]) + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f) return 7;
        std::fprintf(f, "%lu", static_cast<unsigned long>(GetCurrentProcessId()));
        std::fclose(f);
        if (!MoveFileExA(tmp.c_str(), argv[2], MOVEFILE_REPLACE_EXISTING)) return 8;
        Sleep(INFINITE);
        return 0;
    }
    if (mode == "bridge" && argc == 6) {
        mvn::bridge::BridgeState state;
        const std::string url = argv[3];
        const std::filesystem::path data_dir = argv[2];
        const mvn::bridge::LaunchServices services{
            .state = state,
            .node_available = [] { return mvn::bridge::node_available(); },
            .main_window_url = [&] { return std::optional<std::string>(url); },
            .confirm = [](std::string_view, std::string_view) { return true; },
            .app_data_dir = [&] { return std::expected<std::filesystem::path, std::string>(data_dir); },
            .start_process = mvn::os::start_process,
            .agent_script = mvn::webshell::context_data().agent_script,
            .extra_env = {},
        };
        const auto outcome = mvn::bridge::launch_bridge(argv[4], services);
        std::printf("%s\n", outcome ? "null" : outcome.error().c_str());
        std::fflush(stdout);
        if (!outcome) return 9;
        while (!std::filesystem::exists(argv[5])) Sleep(20);
        const bool ran = mvn::bridge::bridge_running(state);
        mvn::bridge::bridge_stop(state);
        std::printf("stopped%s\n", ran ? "" : " (had ended)");
        return 0;
    }
    if (mode == "guard" && argc == 4) {
        auto claim = mvn::os::claim_instance_guard(argv[2], argv[3], [](std::string) {}, {});
        if (!claim) return 5;
        switch (claim->outcome) {
            case mvn::os::GuardClaim::Outcome::handed_over: return 0;
            case mvn::os::GuardClaim::Outcome::no_receiver: return 3;
            case mvn::os::GuardClaim::Outcome::first: return 4;
            case mvn::os::GuardClaim::Outcome::no_answer: return 6;
        }
    }
    if (mode == "tray-drop") {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = FindWindowW(L"MurmelvaneTrayWindow", nullptr);
        data.uID = 1;
        return data.hWnd && Shell_NotifyIconW(NIM_DELETE, &data) ? 0 : 1;
    }
    if (mode == "taskbar-created") {
        const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
        return message && SendNotifyMessageW(HWND_BROADCAST, message, 0, 0) ? 0 : 1;
    }
    if (mode == "hung-first" && argc == 4) {
        auto claim = mvn::os::claim_instance_guard(argv[2], "unused", [](std::string) {}, {});
        if (!claim || claim->outcome != mvn::os::GuardClaim::Outcome::first) return 5;
        if (FILE* f = std::fopen(argv[3], "w")) std::fclose(f);
        Sleep(INFINITE);
        return 0;
    }
    return 2;
}
