// The notification-area icon: Shell_NotifyIconW, whose mouse events arrive as a private message
// at a hidden window of the tray's own, and a popup menu opened with TrackPopupMenu.
//
// The window is a hidden top-level one rather than a message-only window: only top-level
// windows hear the "TaskbarCreated" broadcast that asks for the icon again after Explorer
// restarts, and TrackPopupMenu wants a window that can be put in the foreground.
#include "webshell/win/tray_win.hpp"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/system_error.hpp"
#include "os/wide_win.hpp"
#include "webshell/win/backend_win.hpp"

namespace mvn::webshell::win {

namespace {

constexpr UINT icon_message = WM_APP + 1;
constexpr wchar_t window_class[] = L"MurmelvaneTrayWindow";

// The icons on the taskbar now, by owner window and id, so that remove_tray_icons can take them
// away from any thread.
struct ShownIcons {
    std::mutex mutex;
    std::vector<std::pair<HWND, UINT>> icons;
};

ShownIcons& shown_icons() {
    static ShownIcons shown;
    return shown;
}

void delete_icon(HWND window, UINT id) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = id;
    Shell_NotifyIconW(NIM_DELETE, &data);
}

void note_shown(HWND window, UINT id) {
    auto& shown = shown_icons();
    std::lock_guard lock(shown.mutex);
    shown.icons.emplace_back(window, id);
}

bool is_shown(HWND window, UINT id) {
    auto& shown = shown_icons();
    std::lock_guard lock(shown.mutex);
    return std::ranges::find(shown.icons, std::pair{window, id}) != shown.icons.end();
}

// Takes the icon off the taskbar if it is still there.
void remove_icon(HWND window, UINT id) {
    auto& shown = shown_icons();
    std::lock_guard lock(shown.mutex);
    if (std::erase(shown.icons, std::pair{window, id}) > 0) delete_icon(window, id);
}

// Menus read '&' as the mark of a mnemonic; the items have none, so it shows as itself.
std::wstring menu_text(const std::string& text) {
    std::wstring out;
    for (wchar_t c : os::widen(text)) {
        out += c;
        if (c == L'&') out += L'&';
    }
    return out;
}

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

Result<> register_window_class() {
    static const DWORD failure = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = tray_window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = window_class;
        if (RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return DWORD(0);
        return GetLastError();
    }();
    if (failure) return std::unexpected("the tray's window class could not be registered: " + os::system_error_text(int(failure)));
    return {};
}

class WinTray final : public Tray {
public:
    explicit WinTray(TrayOptions options) : options_(std::move(options)) {}

    ~WinTray() override {
        if (window_) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            remove_icon(window_, icon_id_);
            DestroyWindow(window_);
        }
        if (menu_) DestroyMenu(menu_);
        if (icon_) DestroyIcon(icon_);
    }

    Result<> build() {
        menu_ = CreatePopupMenu();
        if (!menu_) return std::unexpected("the tray menu could not be created: " + os::last_system_error_text());
        for (std::size_t i = 0; i < options_.menu.size(); ++i) {
            const TrayMenuItem& item = options_.menu[i];
            const UINT command = UINT(i + 1);
            BOOL added = FALSE;
            if (item.kind == TrayMenuItem::Kind::separator) {
                added = AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
            } else {
                UINT flags = MF_STRING;
                if (!item.enabled) flags |= MF_GRAYED;
                if (item.kind == TrayMenuItem::Kind::check && item.checked) flags |= MF_CHECKED;
                added = AppendMenuW(menu_, flags, command, menu_text(item.text).c_str());
            }
            if (!added)
                return std::unexpected("the tray menu item " + item.id + " could not be added: " +
                                       os::last_system_error_text());
        }

        if (options_.icon) {
            icon_ = icon_from_image(*options_.icon);
            if (!icon_) return std::unexpected("the tray icon could not be made of its image");
        }

        if (auto registered = register_window_class(); !registered) return registered;
        taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
        window_ = CreateWindowExW(WS_EX_TOOLWINDOW, window_class, os::widen(options_.tooltip).c_str(), WS_POPUP, 0, 0,
                                  0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        if (!window_) return std::unexpected("the tray's window could not be created: " + os::last_system_error_text());

        if (!add_icon()) {
            // Without a taskbar (Explorer not up yet at login, or restarting) the icon is added
            // when it announces itself with "TaskbarCreated".
            if (FindWindowW(L"Shell_TrayWnd", nullptr)) {
                const DWORD error = GetLastError();
                return std::unexpected(std::string("the tray icon could not be added to the notification area") +
                                       (error ? ": " + os::system_error_text(int(error)) : std::string()));
            }
        }
        note_shown(window_, icon_id_);
        return {};
    }

    Result<bool> is_checked(const std::string& item_id) const override {
        auto command = check_command(item_id);
        if (!command) return std::unexpected(command.error());
        const UINT state = GetMenuState(menu_, *command, MF_BYCOMMAND);
        if (state == UINT(-1)) return std::unexpected("the tray menu has no item " + item_id);
        return (state & MF_CHECKED) != 0;
    }

    // Only the mark changes: no handler runs for it.
    Result<> set_checked(const std::string& item_id, bool checked) override {
        auto command = check_command(item_id);
        if (!command) return std::unexpected(command.error());
        if (CheckMenuItem(menu_, *command, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)) == DWORD(-1))
            return std::unexpected("the tray menu has no item " + item_id);
        return {};
    }

    Result<> set_tooltip(const std::string& tooltip) override {
        options_.tooltip = tooltip;  // also what the icon comes back with after Explorer restarts
        return modify_icon("tooltip");
    }

    Result<> set_icon(const Image& image) override {
        HICON icon = icon_from_image(image);
        if (!icon) return std::unexpected(std::string("the tray icon could not be made of its image"));
        std::swap(icon_, icon);
        auto modified = modify_icon("icon");
        if (icon) DestroyIcon(icon);  // the taskbar has its own copy of the old one
        return modified;
    }

    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == icon_message) {
            switch (LOWORD(lparam)) {
            case WM_LBUTTONUP:
                if (options_.on_left_click) {
                    auto on_left_click = options_.on_left_click;  // the handler may end the tray
                    on_left_click();
                }
                break;
            case WM_RBUTTONUP:
            case WM_CONTEXTMENU:
                open_menu();
                break;
            default:
                break;
            }
            return 0;
        }
        if (message == taskbar_created_ && taskbar_created_ != 0) {
            // Explorer started again with an empty notification area; an icon already removed
            // for the end of the process stays away.
            if (is_shown(window_, icon_id_)) add_icon();
            return 0;
        }
        return DefWindowProcW(window_, message, wparam, lparam);
    }

    void attach(HWND window) { window_ = window; }

private:
    NOTIFYICONDATAW icon_data() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_;
        data.uID = icon_id_;
        data.uFlags = NIF_MESSAGE | NIF_TIP | (icon_ ? NIF_ICON : 0);
        data.uCallbackMessage = icon_message;
        data.hIcon = icon_;
        std::wstring tip = os::widen(options_.tooltip);
        std::size_t length = std::min(tip.size(), std::size(data.szTip) - 1);
        if (length > 0 && length < tip.size() && IS_HIGH_SURROGATE(tip[length - 1])) --length;
        tip.copy(data.szTip, length);
        data.szTip[length] = L'\0';
        return data;
    }

    bool add_icon() {
        NOTIFYICONDATAW data = icon_data();
        return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    }

    // An icon not on the taskbar (none yet, or removed for the end) takes the change when added.
    Result<> modify_icon(const char* what) {
        if (!window_ || !is_shown(window_, icon_id_)) return {};
        NOTIFYICONDATAW data = icon_data();
        if (Shell_NotifyIconW(NIM_MODIFY, &data)) return {};
        const DWORD error = GetLastError();
        return std::unexpected(std::string("the tray ") + what + " could not be changed" +
                               (error ? ": " + os::system_error_text(int(error)) : std::string()));
    }

    void open_menu() {
        POINT at{};
        GetCursorPos(&at);
        // Without the foreground the menu would stay open after a click elsewhere.
        SetForegroundWindow(window_);
        const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
        const UINT chosen = UINT(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | align,
                                                at.x, at.y, 0, window_, nullptr));
        // Lets the menu's own clean-up finish, so the next right click opens it again.
        PostMessageW(window_, WM_NULL, 0, 0);
        if (chosen == 0 || chosen > options_.menu.size()) return;

        const TrayMenuItem& item = options_.menu[chosen - 1];
        if (item.kind == TrayMenuItem::Kind::check) {
            const UINT state = GetMenuState(menu_, chosen, MF_BYCOMMAND);
            CheckMenuItem(menu_, chosen, MF_BYCOMMAND | ((state & MF_CHECKED) ? MF_UNCHECKED : MF_CHECKED));
        }
        if (options_.on_menu_item) {
            // Copies: the handler may end the tray (quit).
            auto on_menu_item = options_.on_menu_item;
            const std::string id = item.id;
            on_menu_item(id);
        }
    }

    Result<UINT> check_command(const std::string& item_id) const {
        for (std::size_t i = 0; i < options_.menu.size(); ++i) {
            const TrayMenuItem& item = options_.menu[i];
            if (item.kind == TrayMenuItem::Kind::separator || item.id != item_id) continue;
            if (item.kind != TrayMenuItem::Kind::check)
                return std::unexpected("the tray menu item " + item_id + " is not a check item");
            return UINT(i + 1);
        }
        return std::unexpected("the tray menu has no item " + item_id);
    }

    TrayOptions options_;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HICON icon_ = nullptr;
    // One icon per window, so the window alone tells the icons apart.
    static constexpr UINT icon_id_ = 1;
    UINT taskbar_created_ = 0;
};

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* tray = static_cast<WinTray*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        tray->attach(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray));
    }
    if (auto* tray = reinterpret_cast<WinTray*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return tray->on_message(message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Result<std::unique_ptr<Tray>> make_tray(TrayOptions options) {
    auto tray = std::make_unique<WinTray>(std::move(options));
    if (auto built = tray->build(); !built) return std::unexpected(built.error());
    return tray;
}

void remove_tray_icons() {
    auto& shown = shown_icons();
    std::lock_guard lock(shown.mutex);
    for (const auto& [window, id] : shown.icons) delete_icon(window, id);
    shown.icons.clear();
}

}  // namespace mvn::webshell::win
