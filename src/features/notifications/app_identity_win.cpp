// The process's application user model ID and its registration under the user's classes, with
// the icon written into the application data folder.
#include <windows.h>
#include <shobjidl.h>

#include "features/notifications/app_identity.hpp"
#include "features/notifications/shortcut_app_id_win.hpp"
#include "os/app_data_dir.hpp"
#include "os/executable_path.hpp"
#include "os/hresult_win.hpp"
#include "os/wide_win.hpp"
#include "util/diagnostic.hpp"

namespace mvn::notifications {

std::expected<void, std::string> register_app_identity(const ToastIdentity& identity) {
    // Before any window shows, so the taskbar groups the windows under the same ID.
    if (const HRESULT hr = SetCurrentProcessExplicitAppUserModelID(os::widen(identity.app_id).c_str()); FAILED(hr))
        return std::unexpected("SetCurrentProcessExplicitAppUserModelID: " + os::hresult_text(hr));

    // The Start-menu shortcut gets the same ID, so its button, the window and the toasts group as
    // one app; a shortcut that cannot be written costs a line, not the toasts.
    auto program = os::executable_path();
    auto shortcut = start_menu_shortcut(identity.app_name);
    auto stamped = program && shortcut ? stamp_shortcut_app_id(*shortcut, *program, identity.app_id)
                                       : std::expected<bool, std::string>(std::unexpected(program ? shortcut.error() : program.error()));
    if (!stamped) util::write_diagnostic("开始菜单快捷方式的应用 ID 无法写入：" + stamped.error());

    AppIdentityEntry entry{identity.app_name, {}};
    if (const auto icon = identity.icon ? ico_file(*identity.icon) : std::vector<std::uint8_t>(); !icon.empty()) {
        auto dir = os::app_data_dir(identity.app_id);
        if (!dir) return std::unexpected(dir.error());
        const auto icon_path = *dir / identity_icon_file_name;
        if (auto written = write_file_if_different(icon_path, icon); !written)
            return std::unexpected(written.error());
        const auto utf8 = icon_path.u8string();
        entry.icon_path.assign(utf8.begin(), utf8.end());
    }
    auto registry = os::system_registry();
    if (auto registered = register_app_user_model_id(*registry, identity.app_id, entry); !registered)
        return std::unexpected(registered.error());
    return {};
}

}  // namespace mvn::notifications
