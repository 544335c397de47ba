#include "features/badge/badge_command.hpp"

#include <cstdint>
#include <vector>

#include "features/badge/badge_count.hpp"
#include "features/badge/badge_icon.hpp"
#include "features/badge/badge_overlay.hpp"
#include "features/badge/launcher_entry.hpp"
#include "features/main_window/main_window.hpp"
#include "features/tray/tray.hpp"
#include "util/diagnostic.hpp"

namespace mvn::badge {

using webshell::App;
using webshell::Json;

namespace {

// The dotted icon's pixels, made once; the tray copies them when set.
const std::vector<std::uint8_t>& dotted_pixels(const webshell::Image& icon) {
    static const std::vector<std::uint8_t> pixels = icon_with_dot(icon);
    return pixels;
}

void show_on_tray(const App& app, int count) {
    const auto tray = app.tray(mvn::tray::tray_id);
    if (!tray) return;
    (void)tray->set_tooltip(badge_tooltip(app.context().product_name, count));
    const auto& icon = app.context().default_icon;
    if (!icon) return;
    if (count == 0) {
        (void)tray->set_icon(*icon);
        return;
    }
    const auto& pixels = dotted_pixels(*icon);
    (void)tray->set_icon(webshell::Image{pixels, icon->width, icon->height});
}

// The count over the main window's taskbar button (Windows); a backend without one says so.
void show_on_taskbar(const App& app, int count) {
    const auto window = app.window(main_window::main_window_label);
    if (!window) return;
    std::optional<webshell::TaskbarOverlay> overlay;
    if (count > 0)
        overlay = webshell::TaskbarOverlay{[count](int size) { return draw_overlay(count, size); },
                                           overlay_description(count)};
    if (auto shown = window->set_taskbar_overlay(std::move(overlay));
        !shown && shown.error() != webshell::not_supported_by_backend)
        util::write_diagnostic("任务栏未读数无法更新：" + shown.error());
}

}  // namespace

webshell::Command shell_set_badge_command() {
    return {
        .key = "shell_set_badge",
        .args = {{"count", webshell::JsonType::any}},
        .body = [](App& app, const Json& args) -> webshell::CommandResult {
            const auto count = badge_count(args.at("count"));
            if (!count) return std::unexpected(count.error());
            show_on_tray(app, *count);
            show_on_taskbar(app, *count);
            if (auto shown = show_launcher_count(app.context().identifier, *count);
                !shown && shown.error() != webshell::not_supported_by_backend)
                util::write_diagnostic("启动器未读数无法更新：" + shown.error());
            return Json(nullptr);
        },
    };
}

}  // namespace mvn::badge
