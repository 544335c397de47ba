// Child processes on Windows: CreateProcessW with CREATE_NO_WINDOW, the standard handles passed
// explicitly (only they are inherited, through an explicit handle list), an environment block
// sorted by name, TerminateProcess with exit code 1. A process with a tree
// of its own starts suspended, joins a job object that kills its processes when it is closed,
// and only then runs, so that nothing it starts can leave the job before it is in it.
#include <windows.h>

#include <algorithm>

#include "os/process.hpp"
#include "os/system_error.hpp"
#include "os/wide_win.hpp"

namespace mvn::os {
namespace {

class WinFileHandle final : public FileHandle {
public:
    explicit WinFileHandle(HANDLE h) : h_(h) {}
    ~WinFileHandle() override { CloseHandle(h_); }
    HANDLE get() const { return h_; }

    std::expected<std::unique_ptr<FileHandle>, std::string> duplicate() const override {
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), h_, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return std::unexpected(last_system_error_text());
        return std::make_unique<WinFileHandle>(copy);
    }

    std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            DWORD written = 0;
            const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size(), 1u << 30));
            if (!WriteFile(h_, bytes.data(), chunk, &written, nullptr)) return std::unexpected(last_system_error_text());
            bytes = bytes.subspan(written);
        }
        return {};
    }

private:
    HANDLE h_;
};

// Quotes one argument so that the C runtime's command-line parser gives it back unchanged.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring env_value(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring v(n, L'\0');
    n = GetEnvironmentVariableW(name, v.data(), n);
    v.resize(n);
    return v;
}

// A full path from a drive ("C:\\...") or a share ("\\\\server\\..."); "C:x", "\\x" and "x\\y"
// depend on the current drive or folder.
bool absolute_path(std::wstring_view p) {
    const auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const auto letter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    if (p.size() < 3) return false;
    return (letter(p[0]) && p[1] == L':' && slash(p[2])) || (slash(p[0]) && slash(p[1]));
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The program is looked up in the PATH's absolute directories only: never in the current
// directory, and never through an empty or relative entry, which Windows would resolve against
// it. A node.exe planted next to a downloaded file, or in the folder the shell was started
// from, is never the one started. A name without an extension gets ".exe".
std::expected<std::wstring, std::string> find_program(const std::string& program) {
    std::wstring name = widen(program);
    if (name.find_first_of(L"\\/:") != std::wstring::npos) {
        if (!absolute_path(name)) return std::unexpected(system_error_text(ERROR_FILE_NOT_FOUND));
        return name;
    }
    if (name.empty()) return std::unexpected(system_error_text(ERROR_FILE_NOT_FOUND));
    if (name.find(L'.') == std::wstring::npos) name += L".exe";
    const std::wstring path = env_value(L"PATH");
    for (std::size_t begin = 0; begin < path.size();) {
        std::size_t end = path.find(L';', begin);
        if (end == std::wstring::npos) end = path.size();
        std::wstring dir = path.substr(begin, end - begin);
        begin = end + 1;
        // An entry may be quoted as a whole ("C:\\Program Files\\nodejs").
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
        if (!absolute_path(dir)) continue;
        if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
        if (is_file(dir + name)) return dir + name;
    }
    return std::unexpected(system_error_text(ERROR_FILE_NOT_FOUND));
}

// Variable names compare as CreateProcessW's block wants them ordered: ordinal, both sides in
// upper case, regardless of locale.
int compare_names(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) - CSTR_EQUAL;
}

// The name of "NAME=value"; the "=C:=C:\\..." entries of the current drives start with '='.
std::wstring_view entry_name(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

// The parent's environment with the additions replacing variables of the same name, sorted
// by name as CreateProcessW requires of a block it is given.
std::expected<std::wstring, std::string> environment_block(
    const std::vector<std::pair<std::string, std::string>>& additions) {
    std::vector<std::wstring> entries;
    if (wchar_t* env = GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p; p += wcslen(p) + 1) entries.emplace_back(p);
        FreeEnvironmentStringsW(env);
    }
    for (const auto& [name, value] : additions) {
        const std::wstring wname = widen(name);
        const std::wstring wvalue = widen(value);
        if (wname.empty() || wname.find(L'=') != std::wstring::npos || wname.find(L'\0') != std::wstring::npos ||
            wvalue.find(L'\0') != std::wstring::npos)
            return std::unexpected(system_error_text(ERROR_INVALID_PARAMETER));
        std::erase_if(entries, [&](const std::wstring& e) { return compare_names(entry_name(e), wname) == 0; });
        entries.push_back(wname + L"=" + wvalue);
    }
    std::ranges::stable_sort(entries, [](const std::wstring& a, const std::wstring& b) {
        return compare_names(entry_name(a), entry_name(b)) < 0;
    });
    std::wstring block;
    for (const auto& e : entries) block += e + L'\0';
    block += L'\0';
    return block;
}

class WinProcess final : public Process {
public:
    WinProcess(HANDLE process, HANDLE thread, HANDLE job) : process_(process), thread_(thread), job_(job) {}
    ~WinProcess() override {
        if (job_) CloseHandle(job_);  // ends whatever still runs in the job
        CloseHandle(thread_);
        CloseHandle(process_);
    }

    std::expected<std::optional<int>, std::string> try_wait() override {
        const DWORD w = WaitForSingleObject(process_, 0);
        if (w == WAIT_TIMEOUT) return std::optional<int>{};
        if (w != WAIT_OBJECT_0) return std::unexpected(last_system_error_text());
        return exit_code();
    }

    std::expected<void, std::string> terminate() override {
        if (job_ && TerminateJobObject(job_, 1)) return {};
        if (TerminateProcess(process_, 1)) return {};
        const DWORD error = GetLastError();
        if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return {};  // it had ended already
        return std::unexpected(system_error_text(int(error)));
    }

    std::expected<int, std::string> wait() override {
        if (WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0) return std::unexpected(last_system_error_text());
        auto code = exit_code();
        if (!code) return std::unexpected(code.error());
        return **code;
    }

private:
    std::expected<std::optional<int>, std::string> exit_code() {
        DWORD code = 0;
        if (!GetExitCodeProcess(process_, &code)) return std::unexpected(last_system_error_text());
        return std::optional<int>(int(code));
    }

    HANDLE process_;
    HANDLE thread_;
    HANDLE job_;
};

// A job object whose processes all end when its last handle is closed.
std::expected<HANDLE, std::string> kill_on_close_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return std::unexpected(last_system_error_text());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        const auto error = last_system_error_text();
        CloseHandle(job);
        return std::unexpected(error);
    }
    return job;
}

// An inheritable copy of the handle a StreamChoice names, closed by the caller after the start.
std::expected<HANDLE, std::string> inheritable(const StreamChoice& launch, DWORD std_handle) {
    HANDLE source = nullptr;
    HANDLE null_device = nullptr;
    if (std::holds_alternative<NullStream>(launch)) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                  OPEN_EXISTING, 0, nullptr);
        if (null_device == INVALID_HANDLE_VALUE) return std::unexpected(last_system_error_text());
        return null_device;
    }
    if (auto* file = std::get_if<const FileHandle*>(&launch)) source = static_cast<const WinFileHandle*>(*file)->get();
    else source = GetStdHandle(std_handle);
    if (!source || source == INVALID_HANDLE_VALUE) return HANDLE(nullptr);  // a GUI program may have none
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return std::unexpected(last_system_error_text());
    return copy;
}

}  // namespace

std::expected<std::unique_ptr<FileHandle>, std::string> create_truncate(const std::filesystem::path& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_system_error_text());
    return std::make_unique<WinFileHandle>(h);
}

std::expected<std::unique_ptr<Process>, std::string> start_process(const ProcessLaunch& launch) {
    auto program = find_program(launch.program);
    if (!program) return std::unexpected(program.error());

    std::wstring command_line;
    append_argument(command_line, *program);
    for (const auto& arg : launch.args) append_argument(command_line, widen(arg));
    auto env = environment_block(launch.env_additions);
    if (!env) return std::unexpected(env.error());
    const std::wstring working_dir = launch.working_dir.native();
    if (!working_dir.empty() && !absolute_path(working_dir))
        return std::unexpected(system_error_text(ERROR_INVALID_PARAMETER));

    HANDLE handles[3] = {};
    auto close_all = [&] {
        for (HANDLE h : handles)
            if (h) CloseHandle(h);
    };
    const StreamChoice* streams[3] = {&launch.stdin_stream, &launch.stdout_stream, &launch.stderr_stream};
    const DWORD std_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        auto h = inheritable(*streams[i], std_ids[i]);
        if (!h) {
            close_all();
            return std::unexpected(h.error());
        }
        handles[i] = *h;
    }

    // Only these handles reach the child, whatever else the shell holds open as inheritable;
    // with none to pass, nothing is inherited at all.
    HANDLE list[3];
    DWORD count = 0;
    for (HANDLE h : handles)
        if (h && std::find(list, list + count, h) == list + count) list[count++] = h;
    SIZE_T attr_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
    std::vector<unsigned char> attr_buffer(attr_size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buffer.data());
    const bool have_list = count > 0;
    if (have_list) {
        if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size)) {
            const auto error = last_system_error_text();
            close_all();
            return std::unexpected(error);
        }
        if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list, count * sizeof(HANDLE),
                                       nullptr, nullptr)) {
            const auto error = last_system_error_text();
            DeleteProcThreadAttributeList(attrs);
            close_all();
            return std::unexpected(error);
        }
    }

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = handles[0];
    si.StartupInfo.hStdOutput = handles[1];
    si.StartupInfo.hStdError = handles[2];
    if (have_list) si.lpAttributeList = attrs;

    HANDLE job = nullptr;
    if (launch.own_tree) {
        auto made = kill_on_close_job();
        if (!made) {
            if (have_list) DeleteProcThreadAttributeList(attrs);
            close_all();
            return std::unexpected(made.error());
        }
        job = *made;
    }

    PROCESS_INFORMATION pi{};
    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0) |
                        (job ? CREATE_SUSPENDED : 0);
    const BOOL ok = CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, have_list, flags,
                                   env->data(), working_dir.empty() ? nullptr : working_dir.c_str(),
                                   &si.StartupInfo, &pi);
    const DWORD error = GetLastError();
    if (have_list) DeleteProcThreadAttributeList(attrs);
    close_all();
    if (!ok) {
        if (job) CloseHandle(job);
        return std::unexpected(system_error_text(int(error)));
    }
    if (job) {
        if (!AssignProcessToJobObject(job, pi.hProcess)) {
            const auto assign_error = last_system_error_text();
            TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            CloseHandle(job);
            return std::unexpected(assign_error);
        }
        ResumeThread(pi.hThread);
    }
    return std::make_unique<WinProcess>(pi.hProcess, pi.hThread, job);
}

}  // namespace mvn::os
