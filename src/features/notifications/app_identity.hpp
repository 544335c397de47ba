#pragma once
// The application's identity for toasts. Windows shows toasts of an unpackaged program only for
// an application user model ID that is registered under the user's classes, with the name and
// the icon the notification shows; the ID is the application identifier.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "features/notifications/toast.hpp"
#include "os/registry.hpp"
#include "webshell/app.hpp"
#include "webshell/backend.hpp"

namespace mvn::notifications {

inline constexpr std::string_view app_user_model_ids_key = "Software\\Classes\\AppUserModelId";
inline constexpr std::string_view identity_icon_file_name = "notification-icon.ico";

// The key of one ID: Software\Classes\AppUserModelId\<app_id>.
std::string app_user_model_id_key(std::string_view app_id);

struct AppIdentityEntry {
    std::string display_name;  // DisplayName
    std::string icon_path;     // IconUri: the icon file; empty leaves the value out
};

// Makes the ID's key hold DisplayName and IconUri as text values, writing only the values that
// differ (type or text); other values of the key are left alone. Answers whether anything was
// written, or the system error text of the first failure.
std::expected<bool, std::string> register_app_user_model_id(os::Registry& registry, std::string_view app_id,
                                                            const AppIdentityEntry& entry);

// A .ico file with the image as its one 32-bit entry (straight alpha, all-visible mask).
// Images wider or taller than 256 pixels cannot be stored and give no bytes.
std::vector<std::uint8_t> ico_file(const webshell::Image& image);

// Writes the bytes to the path unless it already holds exactly them, through a temporary file
// beside it so a reader never sees half an icon. Answers whether it wrote.
std::expected<bool, std::string> write_file_if_different(const std::filesystem::path& path,
                                                         const std::vector<std::uint8_t>& bytes);

// The whole registration: the icon written into the data directory, the registry key, and the
// process's own ID (Windows: SetCurrentProcessExplicitAppUserModelID). Nothing on desktops that
// need none (app_identity_<platform>.cpp).
std::expected<void, std::string> register_app_identity(const ToastIdentity& identity);

// Set-up: registers NotifyGate, then the application's identity for toasts. A failed identity
// is logged and the start goes on: only the toasts then fail.
webshell::Result<> set_up_notifications(webshell::App& app);

}  // namespace mvn::notifications
