/*
 * Builds the tray icon's options and sends menu choices to the shell's actions. tray_options takes
 * each check item's mark from a policy lock when one is set, and otherwise from the current
 * setting or the login item. It installs a menu handler that puts a locked item's mark back and
 * passes every other choice on to on_tray_menu_item. That handler reads the mark, already flipped,
 * back from the tray, so each toggle acts on the state the user now sees. A failed autostart
 * change is reported, and the mark is reset to the login item's real state.
 */
#include "features/tray/tray.hpp"

#include "util/diagnostic.hpp"

namespace mvn::tray {

namespace {

using webshell::TrayMenuItem;

TrayMenuItem item(TrayMenuItem::Kind kind, std::string_view id, std::string text, bool checked = false) {
    // Every item starts enabled; check_item greys out the ones a policy holds.
    return TrayMenuItem{kind, std::string(id), std::move(text), true, checked};
}

// A check item a policy holds: its forced mark, greyed out.
TrayMenuItem check_item(std::string_view id, std::string text, bool checked, std::optional<bool> forced) {
    auto made = item(TrayMenuItem::Kind::check, id, std::move(text), forced.value_or(checked));
    made.enabled = !forced;
    return made;
}

webshell::Result<bool> mark(webshell::Tray* tray, std::string_view id) {
    if (!tray) return std::unexpected("no tray");
    return tray->is_checked(std::string(id));
}

void toggle_close_to_tray(webshell::Tray* tray, const TrayActions& actions) {
    // A mark that cannot be read counts as on, which matches the settings file's default of true.
    actions.set_close_to_tray(mark(tray, tray_item::close_to_tray).value_or(true));
}

void toggle_autostart(webshell::Tray* tray, const TrayActions& actions) {
    const auto checked = mark(tray, tray_item::autostart);
    auto& login_item = *actions.login_item;
    // A mark that cannot be read counts as unchecked, so the login item is disabled.
    const auto changed = checked && *checked ? login_item.enable_login_item() : login_item.disable_login_item();
    if (changed) return;  // the mark already shows the new state
    util::write_diagnostic("开机自启设置失败：" + changed.error());
    // Show the login item's real state again.
    const bool enabled = login_item.login_item_enabled().value_or(false);
    if (tray) (void)tray->set_checked(std::string(tray_item::autostart), enabled);
}

}  // namespace

webshell::TrayOptions tray_options(std::string tooltip, std::optional<webshell::Image> icon, bool close_to_tray,
                                   TrayActions actions,
                                   std::function<std::shared_ptr<webshell::Tray>()> tray, TrayLocks locks) {
    using Kind = TrayMenuItem::Kind;
    webshell::TrayOptions options;
    options.id = std::string(tray_id);
    options.tooltip = std::move(tooltip);
    options.icon = icon;
    // A policy's value replaces the login item's answer, and the login item is then not asked at
    // all.
    const bool autostart = locks.autostart ? *locks.autostart : actions.login_item->login_item_enabled().value_or(false);
    options.menu = {
        item(Kind::plain, tray_item::open, "打开 Murmelvane"),
        check_item(tray_item::close_to_tray, "关闭窗口时保留在托盘", close_to_tray, locks.close_to_tray),
        check_item(tray_item::autostart, "开机自动启动", autostart, locks.autostart),
        item(Kind::separator, "", ""),
        item(Kind::plain, tray_item::quit, "退出 Murmelvane"),
    };
    // show_main_window is copied here, before the next line moves actions into the menu handler;
    // the other order would capture an empty function.
    options.on_left_click = [show = actions.show_main_window] { show(); };
    options.on_menu_item = [actions = std::move(actions), tray = std::move(tray), locks](const std::string& id) {
        // Only the two check items can be locked; open and quit never are.
        const auto held = id == tray_item::close_to_tray ? locks.close_to_tray
                          : id == tray_item::autostart   ? locks.autostart
                                                         : std::nullopt;
        if (held) {
            // Put the forced mark back should the platform have flipped it.
            if (const auto icon = tray()) (void)icon->set_checked(id, *held);
            return;
        }
        // tray() yields null once the app is gone or the icon is not found, and reading a mark
        // then counts as failed.
        on_tray_menu_item(tray().get(), id, actions);
    };
    return options;
}

void on_tray_menu_item(webshell::Tray* tray, std::string_view id, const TrayActions& actions) {
    if (id == tray_item::close_to_tray) {
        toggle_close_to_tray(tray, actions);
    } else if (id == tray_item::autostart) {
        toggle_autostart(tray, actions);
    } else if (id == tray_item::open) {
        actions.show_main_window();
    } else if (id == tray_item::quit) {
        // Any other id, the separator's empty one included, does nothing.
        actions.quit();
    }
}

}  // namespace mvn::tray
