#pragma once
// The login item as XDG desktops keep it: <autostart dir>/<identifier>.desktop, whose Exec runs
// the program with the login item's arguments. "Hidden=true" or "X-GNOME-Autostart-enabled=false"
// in it is the user's "disallowed", as an approval record is on Windows.
#include <filesystem>
#include <string>
#include <vector>

#include "features/login_item/login_item.hpp"

namespace mvn::login_item {

class XdgLoginItem final : public LoginItemManager {
public:
    XdgLoginItem(std::filesystem::path autostart_dir, std::string identifier, std::string product_name,
                 std::string executable, std::vector<std::string> args);

    std::expected<void, std::string> enable_login_item() override;
    std::expected<void, std::string> disable_login_item() override;
    std::expected<bool, std::string> login_item_enabled() override;

    const std::filesystem::path& file() const { return file_; }
    std::string desktop_entry() const;

private:
    std::filesystem::path file_;
    std::string product_name_;
    std::string executable_;
    std::vector<std::string> args_;
};

}  // namespace mvn::login_item
