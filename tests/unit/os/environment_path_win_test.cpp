// The PATH read again from the registry, as after WM_SETTINGCHANGE("Environment"): the machine's
// entries, then the user's, expanded; the test's user Path and the process's PATH are put back.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "os/environment_path_win.hpp"
#include "os/wide_win.hpp"

namespace {

// The first call returns the size including the terminator and the second the length without it,
// so the resize drops the terminator. A missing variable gives "".
std::wstring env(const wchar_t* name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), n));
    return value;
}

// HKCU\Environment's Path for the test's duration.
class UserPath {
public:
    // Creates HKCU\Environment if needed and saves any existing Path value with its type, so the
    // destructor can restore it. The new value is REG_EXPAND_SZ, so %…% references get expanded.
    explicit UserPath(const std::wstring& value) {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        DWORD type = 0, bytes = 0;
        if (RegQueryValueExW(key_, L"Path", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
            // bytes counts the stored terminator, so old keeps it and the restore writes it back
            // as it was.
            std::wstring old(bytes / sizeof(wchar_t), L'\0');
            RegQueryValueExW(key_, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(old.data()), &bytes);
            old_ = std::make_pair(type, old);
        }
        RegSetValueExW(key_, L"Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    }
    // With no earlier Path value, the test's value is deleted.
    ~UserPath() {
        if (old_)
            RegSetValueExW(key_, L"Path", 0, old_->first, reinterpret_cast<const BYTE*>(old_->second.data()),
                           DWORD(old_->second.size() * sizeof(wchar_t)));
        else
            RegDeleteValueW(key_, L"Path");
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    std::optional<std::pair<DWORD, std::wstring>> old_;
};

TEST(EnvironmentPath, ThePathIsReadAgainFromTheMachineAndTheUserExpanded) {
    const std::wstring old_path = env(L"PATH");
    // Set in this process, so the expanded user entry reads C:\mvn tools\nodejs.
    SetEnvironmentVariableW(L"MVN_TEST_TOOLS", L"C:\\mvn tools");
    {
        UserPath user(L"%MVN_TEST_TOOLS%\\nodejs;C:\\user bin");
        // The stale value must be replaced, not extended, as the check below confirms.
        SetEnvironmentVariableW(L"PATH", L"C:\\stale");
        ASSERT_TRUE(mvn::os::reload_path_from_registry());
        const std::wstring path = env(L"PATH");
        EXPECT_TRUE(path.ends_with(L";C:\\mvn tools\\nodejs;C:\\user bin")) << mvn::os::narrow(path);
        // The machine's part comes first: Windows' own folder is in it.
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        std::wstring upper_path = path;
        // Both strings are upper-cased, so the prefix check ignores case.
        CharUpperW(upper_path.data());
        CharUpperW(system);
        // The system directory at position 0 shows that the machine entries come first.
        EXPECT_EQ(upper_path.find(system), 0u) << mvn::os::narrow(path);
        EXPECT_EQ(path.find(L"C:\\stale"), std::wstring::npos);
    }
    SetEnvironmentVariableW(L"PATH", old_path.c_str());
    SetEnvironmentVariableW(L"MVN_TEST_TOOLS", nullptr);
}

}  // namespace
