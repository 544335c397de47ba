#pragma once
// The current user's registry with Windows semantics. The operations map one to one onto
// RegCreateKeyExW / RegOpenKeyExW / RegSetValueExW / RegQueryValueExW / RegDeleteValueW /
// RegCloseKey under HKEY_CURRENT_USER; errors carry the system error text
// ("<description> (os error <code>)"). registry_win.cpp is the real one; MemoryRegistry
// (tests/support/os/registry_memory.hpp) runs the same rules in tests.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mvn::os {

enum class RegType : std::uint32_t {
    sz = 1,         // REG_SZ
    expand_sz = 2,  // REG_EXPAND_SZ
    binary = 3,     // REG_BINARY
    dword = 4,      // REG_DWORD
    multi_sz = 7,   // REG_MULTI_SZ
};

struct RegValue {
    RegType type = RegType::sz;
    std::vector<std::uint8_t> data;  // raw bytes as stored (text values: UTF-16LE with terminator)
    bool operator==(const RegValue&) const = default;
};

struct RegError {
    int code = 0;      // ERROR_FILE_NOT_FOUND (2), ERROR_ACCESS_DENIED (5), ...
    std::string text;  // system error text
};

template <class T = void>
using RegResult = std::expected<T, RegError>;

enum class RegAccess { read, write, read_write };

class RegKey {
public:
    virtual ~RegKey() = default;  // closes the key
    // An empty name is the key's default value.
    virtual RegResult<> set_value(const std::string& name, const RegValue& value) = 0;
    virtual RegResult<RegValue> query_value(const std::string& name) const = 0;
    virtual RegResult<> delete_value(const std::string& name) = 0;
};

class Registry {
public:
    virtual ~Registry() = default;
    // Paths are relative to HKEY_CURRENT_USER, '\' separated, UTF-8.
    virtual RegResult<std::unique_ptr<RegKey>> open_key(const std::string& path, RegAccess access) = 0;
    virtual RegResult<std::unique_ptr<RegKey>> create_key(const std::string& path, RegAccess access) = 0;
};

// The real HKEY_CURRENT_USER (registry_win.cpp; Windows only).
std::unique_ptr<Registry> system_registry();
// The same calls under HKEY_LOCAL_MACHINE (Windows only); a user can only read it.
std::unique_ptr<Registry> system_machine_registry();

// Text values as Windows stores them: UTF-16LE with the terminating null.
std::vector<std::uint8_t> reg_sz_bytes(const std::string& utf8);
RegValue reg_sz(const std::string& utf8);
// The text of such a value: UTF-16LE up to the first null; an unpaired surrogate becomes U+FFFD.
std::string reg_sz_text(const std::vector<std::uint8_t>& bytes);

}  // namespace mvn::os
