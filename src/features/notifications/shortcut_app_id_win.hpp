#pragma once
// The Start-menu shortcut's application user model ID (System.AppUserModel.ID). Windows groups
// a pinned or started shortcut's button, the running window and the toasts as one app only when
// the shortcut carries the same ID as the process; the installer's own shortcut instruction
// cannot write the property, so the program writes it into its shortcut at start.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mvn::notifications {

// The installer's shortcut: <the user's Start-menu programs folder>\<product>.lnk.
std::expected<std::filesystem::path, std::string> start_menu_shortcut(std::string_view product_name);

// The ID as the shortcut holds it, none when it holds none. COM on the calling thread.
std::expected<std::optional<std::string>, std::string> shortcut_app_id(const std::filesystem::path& shortcut);

// Gives the shortcut the ID when it lacks it (or holds another), if it starts this program:
// a shortcut of another copy, or none at all (the user chose none), is left alone. Answers
// whether it wrote. COM on the calling thread.
std::expected<bool, std::string> stamp_shortcut_app_id(const std::filesystem::path& shortcut,
                                                       const std::filesystem::path& program, std::string_view app_id);

}  // namespace mvn::notifications
