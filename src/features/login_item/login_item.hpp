#pragma once
// Launch at login: the entry that makes the desktop start the shell when the user signs in,
// with "--autostart" so that the start shows only the tray icon. The entry itself is the only
// record of the choice; the tray reads it for its check mark and changes it on request.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mvn::login_item {

// The argument the login item passes back to the program.
inline constexpr std::string_view autostart_arg = "--autostart";

// Errors are the system's description of the failed call with " (os error <code>)".
class LoginItemManager {
public:
    virtual ~LoginItemManager() = default;
    virtual std::expected<void, std::string> enable_login_item() = 0;
    virtual std::expected<void, std::string> disable_login_item() = 0;
    // True when the entry is there and the user has not disallowed it.
    virtual std::expected<bool, std::string> login_item_enabled() = 0;
};

// The login item of the running program on this platform (login_item_linux.cpp: XDG autostart;
// login_item_win.cpp: the Run key). The executable's path is taken now, once.
std::expected<std::unique_ptr<LoginItemManager>, std::string> make_login_item_manager(
    std::string_view product_name, std::string_view identifier, std::vector<std::string> args);

}  // namespace mvn::login_item
