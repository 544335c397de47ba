#pragma once
// A registry held in memory with the rules of HKEY_CURRENT_USER that the shell relies on:
// key and value names compare without regard to ASCII case, keys may be missing or read-only
// for the user, a handle only does what it was opened for, and failures carry Windows' codes
// and texts ("Access is denied. (os error 5)"). Tests run the registry rules on it.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "os/registry.hpp"

namespace mvn::os {

class MemoryRegistry final : public Registry {
public:
    struct Node;

    MemoryRegistry();
    ~MemoryRegistry() override;

    RegResult<std::unique_ptr<RegKey>> open_key(const std::string& path, RegAccess access) override;
    RegResult<std::unique_ptr<RegKey>> create_key(const std::string& path, RegAccess access) override;

    // --- setting up and inspecting, as another program or the user would -------------------
    // Creates the key and its missing parents.
    void add_key(const std::string& path);
    // Removes the key with its subkeys; handles still open on them fail from then on.
    void remove_key(const std::string& path);
    bool has_key(const std::string& path) const;
    // A read-only key can be opened for reading only; nothing can be created under it.
    void set_read_only(const std::string& path, bool read_only = true);
    // Creates the key when missing.
    void put(const std::string& path, const std::string& name, RegValue value);
    std::optional<RegValue> get(const std::string& path, const std::string& name) const;

private:
    std::shared_ptr<Node> root_;
};

// Windows' text for the error codes a registry call returns, as "<description> (os error <code>)".
RegError windows_registry_error(int code);

}  // namespace mvn::os
