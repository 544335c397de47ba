/*
 * Implements the Registry interface over the Win32 registry API. WinRegistry holds a predefined
 * root key and opens or creates subkeys under it. Each resulting handle goes to a WinRegKey that
 * owns it and closes it when destroyed. Every failing status becomes a RegError that carries the
 * code and the system's text. An empty value name is passed as null, so that the call addresses
 * the key's default value.
 */
#include <windows.h>

#include "os/registry.hpp"
#include "os/system_error.hpp"
#include "os/wide_win.hpp"

namespace mvn::os {
namespace {

RegError reg_error(LSTATUS status) {
    return RegError{int(status), system_error_text(int(status))};
}

REGSAM sam_of(RegAccess access) {
    switch (access) {
        case RegAccess::read: return KEY_READ;
        case RegAccess::write: return KEY_WRITE;
        case RegAccess::read_write: return KEY_READ | KEY_WRITE;
    }
    // This is reached only for a value outside the enumeration, and read access is granted in that
    // case.
    return KEY_READ;
}

class WinRegKey final : public RegKey {
public:
    explicit WinRegKey(HKEY key) : key_(key) {}
    ~WinRegKey() override { RegCloseKey(key_); }

    RegResult<> set_value(const std::string& name, const RegValue& value) override {
        const std::wstring wname = widen(name);
        // The RegType numbers equal the Win32 REG_* constants, so the type is passed through as it
        // is.
        LSTATUS s = RegSetValueExW(key_, wname.empty() ? nullptr : wname.c_str(), 0, DWORD(value.type),
                                   value.data.data(), DWORD(value.data.size()));
        if (s != ERROR_SUCCESS) return std::unexpected(reg_error(s));
        return {};
    }

    RegResult<RegValue> query_value(const std::string& name) const override {
        const std::wstring wname = widen(name);
        const wchar_t* n = wname.empty() ? nullptr : wname.c_str();
        for (;;) {
            DWORD type = 0, size = 0;
            // A first call with no buffer reports the value's type and size, and the second call
            // reads into a buffer of that size.
            LSTATUS s = RegQueryValueExW(key_, n, nullptr, &type, nullptr, &size);
            if (s != ERROR_SUCCESS) return std::unexpected(reg_error(s));
            RegValue v{RegType(type), std::vector<std::uint8_t>(size)};
            s = RegQueryValueExW(key_, n, nullptr, &type, v.data.data(), &size);
            // Retrying from the size query gets a buffer large enough for the current value.
            if (s == ERROR_MORE_DATA) continue;  // the value grew in between
            if (s != ERROR_SUCCESS) return std::unexpected(reg_error(s));
            v.type = RegType(type);
            // The second call reports the bytes it actually wrote, so the buffer is cut to that
            // count and the type to what was read then.
            v.data.resize(size);
            return v;
        }
    }

    RegResult<> delete_value(const std::string& name) override {
        const std::wstring wname = widen(name);
        LSTATUS s = RegDeleteValueW(key_, wname.empty() ? nullptr : wname.c_str());
        if (s != ERROR_SUCCESS) return std::unexpected(reg_error(s));
        return {};
    }

private:
    HKEY key_;
};

class WinRegistry final : public Registry {
public:
    explicit WinRegistry(HKEY root) : root_(root) {}

    RegResult<std::unique_ptr<RegKey>> open_key(const std::string& path, RegAccess access) override {
        HKEY key = nullptr;
        LSTATUS s = RegOpenKeyExW(root_, widen(path).c_str(), 0, sam_of(access), &key);
        if (s != ERROR_SUCCESS) return std::unexpected(reg_error(s));
        return std::make_unique<WinRegKey>(key);
    }

    RegResult<std::unique_ptr<RegKey>> create_key(const std::string& path, RegAccess access) override {
        HKEY key = nullptr;
        // This opens the key when it exists and creates it otherwise. REG_OPTION_NON_VOLATILE
        // keeps a created key across restarts.
        LSTATUS s = RegCreateKeyExW(root_, widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    sam_of(access), nullptr, &key, nullptr);
        if (s != ERROR_SUCCESS) return std::unexpected(reg_error(s));
        return std::make_unique<WinRegKey>(key);
    }

private:
    HKEY root_;
};

}  // namespace

std::unique_ptr<Registry> system_registry() {
    return std::make_unique<WinRegistry>(HKEY_CURRENT_USER);
}

std::unique_ptr<Registry> system_machine_registry() {
    return std::make_unique<WinRegistry>(HKEY_LOCAL_MACHINE);
}

}  // namespace mvn::os
