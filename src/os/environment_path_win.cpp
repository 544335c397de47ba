/*
 * Rebuilds PATH from the registry. Each source's raw Path value is read and its %variables% are
 * expanded, and the machine part then the user part are joined with ";". reload_path_from_registry
 * writes the result into this process's environment. Any read or expansion error stops the whole
 * composition.
 */
#include "os/environment_path_win.hpp"

#include <windows.h>

#include "os/system_error.hpp"

namespace mvn::os {
namespace {

// The value as written (REG_SZ or REG_EXPAND_SZ, not expanded); empty when it is not there.
std::expected<std::wstring, std::string> read_path_value(HKEY root, const wchar_t* key) {
    // RRF_NOEXPAND returns REG_EXPAND_SZ text unexpanded, so expansion happens once, in
    // expanded().
    constexpr DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    for (;;) {
        DWORD bytes = 0;
        LSTATUS status = RegGetValueW(root, key, L"Path", flags, nullptr, nullptr, &bytes);
        if (status == ERROR_FILE_NOT_FOUND) return std::wstring();
        if (status != ERROR_SUCCESS) return std::unexpected(system_error_text(int(status)));
        // The first call only reports the size in bytes; one extra wide character leaves room for
        // a terminator.
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = DWORD(value.size() * sizeof(wchar_t));
        status = RegGetValueW(root, key, L"Path", flags, nullptr, value.data(), &bytes);
        if (status == ERROR_MORE_DATA) continue;  // it grew meanwhile
        if (status == ERROR_FILE_NOT_FOUND) return std::wstring();
        if (status != ERROR_SUCCESS) return std::unexpected(system_error_text(int(status)));
        // The byte count includes the terminating null or nulls, which are stripped next.
        value.resize(bytes / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0') value.pop_back();
        return value;
    }
}

std::expected<std::wstring, std::string> expanded(const std::wstring& text) {
    if (text.empty()) return text;
    std::wstring out(text.size() + 1, L'\0');
    for (;;) {
        // When the buffer is too small, the return value is the size needed, counting the null;
        // the loop grows the buffer to that size and tries again.
        const DWORD n = ExpandEnvironmentStringsW(text.c_str(), out.data(), DWORD(out.size()));
        if (n == 0) return std::unexpected(last_system_error_text());
        if (n <= out.size()) {
            out.resize(n - 1);  // n counts the terminating null
            return out;
        }
        out.resize(n);
    }
}

}  // namespace

std::expected<std::wstring, std::string> registry_path() {
    std::wstring path;
    const std::pair<HKEY, const wchar_t*> sources[] = {
        {HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"},
        {HKEY_CURRENT_USER, L"Environment"},
    };
    for (const auto& [root, key] : sources) {
        auto value = read_path_value(root, key);
        if (!value) return std::unexpected(value.error());
        auto part = expanded(*value);
        if (!part) return std::unexpected(part.error());
        if (part->empty()) continue;
        // A separator is added only between parts and only when the previous part does not already
        // end in one. Example: "C:\A;" plus "C:\B" gives "C:\A;C:\B".
        if (!path.empty() && path.back() != L';') path += L';';
        path += *part;
    }
    return path;
}

std::expected<void, std::string> reload_path_from_registry() {
    auto path = registry_path();
    if (!path) return std::unexpected(path.error());
    // An empty result keeps the current PATH untouched.
    if (path->empty()) return {};  // nothing to find programs with: keep what there is
    if (!SetEnvironmentVariableW(L"PATH", path->c_str())) return std::unexpected(last_system_error_text());
    return {};
}

}  // namespace mvn::os
