// The host's calls of ShellExecuteW and ShellExecuteExW, seen through its import table: each is
// recorded ({"call": "ShellExecuteW", "file": ..., "handler": the handler running or null}) and
// then made as the host asked. One made while a handler of the engine runs is a fault of the
// host's (see fake.hpp), recorded as a violation too.
#include <windows.h>
// shellapi.h needs windows.h first
#include <shellapi.h>

#include <cstring>

#include "fake.hpp"

namespace mvn::fake_webview2 {

namespace {

using ShellExecuteWFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
using ShellExecuteExWFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

ShellExecuteWFn real_shell_execute = nullptr;
ShellExecuteExWFn real_shell_execute_ex = nullptr;

void seen(const char* call, LPCWSTR file) {
    const char* handler = current_handler();
    record({{"call", call}, {"file", text(file)}, {"handler", handler ? Json(handler) : Json(nullptr)}});
    if (handler) violation(std::string(call) + " inside a handler", {{"file", text(file)}});
}

HINSTANCE WINAPI watched_shell_execute(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder,
                                       INT show) {
    seen("ShellExecuteW", file);
    return real_shell_execute(hwnd, verb, file, parameters, folder, show);
}

BOOL WINAPI watched_shell_execute_ex(SHELLEXECUTEINFOW* info) {
    seen("ShellExecuteExW", info ? info->lpFile : nullptr);
    return real_shell_execute_ex(info);
}

// Points the program's import of name (from shell32.dll) at replacement; returns what it held.
void* redirect_import(const char* name, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name;
         ++module) {
        if (_stricmp(reinterpret_cast<const char*>(base + module->Name), "shell32.dll") != 0) continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), name) != 0) continue;
            DWORD was = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was)) return nullptr;
            void* original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
            return original;
        }
    }
    return nullptr;
}

}  // namespace

void watch_opener() {
    static const bool done = [] {
        real_shell_execute = reinterpret_cast<ShellExecuteWFn>(
            redirect_import("ShellExecuteW", reinterpret_cast<void*>(&watched_shell_execute)));
        real_shell_execute_ex = reinterpret_cast<ShellExecuteExWFn>(
            redirect_import("ShellExecuteExW", reinterpret_cast<void*>(&watched_shell_execute_ex)));
        record({{"event", "OpenerWatched"}, {"ShellExecuteW", real_shell_execute != nullptr},
                {"ShellExecuteExW", real_shell_execute_ex != nullptr}});
        return true;
    }();
    (void)done;
}

}  // namespace mvn::fake_webview2
