#pragma once
// The tray icon and its menu: the way back to a hidden main window, the two preferences
// (close to tray, launch at login) and, while the window is hidden, the only way to quit.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/login_item/login_item.hpp"
#include "webshell/app.hpp"
#include "webshell/backend.hpp"

namespace mvn::tray {

inline constexpr std::string_view tray_id = "main-tray";

namespace tray_item {
inline constexpr std::string_view open = "open";
inline constexpr std::string_view close_to_tray = "close-to-tray";
inline constexpr std::string_view autostart = "autostart";
inline constexpr std::string_view quit = "quit";
}  // namespace tray_item

// What the tray's handlers act on.
struct TrayActions {
    std::function<void()> show_main_window;
    // Stores the close-to-tray flag and saves it to the settings file.
    std::function<void(bool)> set_close_to_tray;
    std::shared_ptr<login_item::LoginItemManager> login_item;
    // Ends the shell with exit code 0.
    std::function<void()> quit;
};

// The settings an organisation's policy holds: shown with the forced mark and greyed out, and a
// choice of them (which a greyed item never sends) changes nothing.
struct TrayLocks {
    std::optional<bool> close_to_tray;
    std::optional<bool> autostart;
};

// The icon's options: id, tooltip, optional icon, the five menu entries with their marks (autostart
// as the login item answers now, a failure counting as unchecked), and the handlers. `tray` finds
// the built icon for the menu handler, which reads and resets marks.
webshell::TrayOptions tray_options(std::string tooltip, std::optional<webshell::Image> icon, bool close_to_tray,
                                   TrayActions actions,
                                   std::function<std::shared_ptr<webshell::Tray>()> tray, TrayLocks locks = {});

// The menu handler, by item id; a check item's mark has already flipped. Without a tray, reading
// a mark counts as failed.
void on_tray_menu_item(webshell::Tray* tray, std::string_view id, const TrayActions& actions);

// Set-up: builds the tray on the application (the main window's routines, ShellSettings, the
// login-item facility, exit code 0 for quit) and shows it. A failure fails set-up.
webshell::Result<> build_tray(webshell::App& app);

}  // namespace mvn::tray
