#pragma once
// The login item as Windows keeps it: a text value named after the product under the user's Run
// key, and the system's approval record under Explorer\StartupApproved\Run.
#include <memory>
#include <string>
#include <vector>

#include "features/login_item/login_item.hpp"
#include "os/registry.hpp"

namespace mvn::login_item {

inline constexpr const char* run_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* startup_approved_run_key =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The approval record that means "allowed": 02 and eleven zero bytes.
std::vector<std::uint8_t> approved_record();

// The executable's path in double quotes, then each argument after a single space.
std::string login_command_line(const std::string& executable, const std::vector<std::string>& args);

class RegistryLoginItem final : public LoginItemManager {
public:
    RegistryLoginItem(std::shared_ptr<os::Registry> registry, std::string entry_name, std::string command_line);

    std::expected<void, std::string> enable_login_item() override;
    std::expected<void, std::string> disable_login_item() override;
    std::expected<bool, std::string> login_item_enabled() override;

private:
    std::shared_ptr<os::Registry> registry_;
    std::string entry_name_;
    std::string command_line_;
};

}  // namespace mvn::login_item
