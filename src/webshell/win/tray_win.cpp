// The notification-area icon: Shell_NotifyIconW, whose mouse events arrive as a private message
// at a hidden window of the tray's own, and a popup menu opened with TrackPopupMenu.
//
// The window is a hidden top-level one rather than a message-only window: only top-level
// windows hear the "TaskbarCreated" broadcast that asks for the icon again after Explorer
// restarts, and TrackPopupMenu wants a window that can be put in the foreground.
#include "webshell/win/tray_win.hpp"

#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/system_error.hpp"
#include "os/wide_win.hpp"
#include "util/callback_edge.hpp"
#include "util/diagnostic.hpp"
#include "webshell/win/backend_win.hpp"
#include "webshell/win/icon_group_win.hpp"

namespace mvn::webshell::win {

namespace {

constexpr UINT icon_message = WM_APP + 1;
constexpr wchar_t window_class[] = L"MurmelvaneTrayWindow";

// The icons that belong in the notification area (added, or waiting for a retry), by owner window
// and id, so that remove_tray_icons can take them away from any thread for good.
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
    WinTray(TrayOptions options, TrayShell shell) : options_(std::move(options)), shell_(std::move(shell)) {
        if (options_.icon) {
            // Kept: the image the tray was made with stands for the program's icon group.
            base_pixels_.assign(options_.icon->rgba.begin(), options_.icon->rgba.end());
            options_.icon->rgba = base_pixels_;
        }
    }

    ~WinTray() override {
        if (window_) {
            KillTimer(window_, retry_timer);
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

        if (auto registered = register_window_class(); !registered) return registered;
        taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
        window_ = CreateWindowExW(WS_EX_TOOLWINDOW, window_class, os::widen(options_.tooltip).c_str(), WS_POPUP, 0, 0,
                                  0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        if (!window_) return std::unexpected("the tray's window could not be created: " + os::last_system_error_text());
        // Explorer's announcement reaches a program that runs elevated too.
        if (taskbar_created_) ChangeWindowMessageFilterEx(window_, taskbar_created_, MSGFLT_ALLOW, nullptr);

        if (options_.icon) {
            icon_ = make_icon(*options_.icon);
            if (!icon_) return std::unexpected("the tray icon could not be made of its image");
        }

        note_shown(window_, icon_id_);
        if (!place_icon()) retry_later();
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
        options_.tooltip = tooltip;  // also what the icon is added with later
        return modify_icon("tooltip");
    }

    Result<> set_icon(const Image& image) override {
        HICON icon = make_icon(image);
        if (!icon) return std::unexpected(std::string("the tray icon could not be made of its image"));
        std::swap(icon_, icon);
        showing_base_ = is_base(image);
        auto modified = modify_icon("icon");
        if (icon) DestroyIcon(icon);  // the taskbar has its own copy of the old one
        return modified;
    }

    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == icon_message) {
            // From NOTIFYICON_VERSION_4 on, the event is LOWORD(lparam) (the icon's id is in the
            // high word) and wparam holds the anchor point in screen coordinates; before it,
            // lparam is the mouse message alone.
            switch (LOWORD(lparam)) {
            case WM_LBUTTONUP:
            case NIN_KEYSELECT:  // Enter or Space on the icon
                if (options_.on_left_click) {
                    auto on_left_click = options_.on_left_click;  // the handler may end the tray
                    on_left_click();
                }
                break;
            case WM_RBUTTONUP:
                // Version 4 follows it with WM_CONTEXTMENU, which also comes from the keyboard.
                if (!version_4_) open_menu(cursor());
                break;
            case WM_CONTEXTMENU:
                open_menu(version_4_ ? POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)} : cursor());
                break;
            default:
                break;
            }
            return 0;
        }
        if (message == taskbar_created_ && taskbar_created_ != 0) {
            // Explorer (re)started with an empty notification area: the icon goes in now, at the
            // size of the new taskbar's DPI, and any pending retry starts over.
            KillTimer(window_, retry_timer);
            retries_ = 0;
            added_ = false;
            refresh_base_icon();
            if (!place_icon()) retry_later();
            return 0;
        }
        if (message == WM_TIMER && wparam == retry_timer) {
            KillTimer(window_, retry_timer);
            if (!place_icon()) retry_later();
            return 0;
        }
        if (message == WM_DPICHANGED) {
            refresh_base_icon();
            (void)modify_icon("icon");
            return 0;
        }
        return DefWindowProcW(window_, message, wparam, lparam);
    }

    void attach(HWND window) { window_ = window; }

private:
    static constexpr UINT_PTR retry_timer = 1;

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

    // Puts the icon into the notification area; true once it is there. An icon removed for the
    // end of the process stays away.
    bool place_icon() {
        auto& shown = shown_icons();
        std::lock_guard lock(shown.mutex);
        if (std::ranges::find(shown.icons, std::pair{window_, icon_id_}) == shown.icons.end()) return true;
        NOTIFYICONDATAW data = icon_data();
        if (!shell_.notify(NIM_ADD, &data)) {
            last_error_ = GetLastError();
            // An add that timed out may have got through all the same: then the icon takes a change.
            data = icon_data();
            if (!shell_.notify(NIM_MODIFY, &data)) return false;
        }
        added_ = true;
        // The version whose messages the window procedure reads: keyboard use of the icon, the
        // context menu as a message of its own, and the anchor point with each event.
        NOTIFYICONDATAW version{};
        version.cbSize = sizeof version;
        version.hWnd = window_;
        version.uID = icon_id_;
        version.uVersion = NOTIFYICON_VERSION_4;
        version_4_ = shell_.notify(NIM_SETVERSION, &version) != FALSE;
        return true;
    }

    void retry_later() {
        if (!reported_) {
            reported_ = true;
            util::write_diagnostic("托盘图标暂时无法加入通知区域，稍后重试：" +
                                   (last_error_ ? os::system_error_text(int(last_error_))
                                                : std::string("the notification area refused it")));
        }
        const auto pause = tray_retry_pause(shell_, ++retries_);
        SetTimer(window_, retry_timer, UINT(std::max<long long>(pause.count(), USER_TIMER_MINIMUM)), nullptr);
    }

    // An icon not in the notification area yet takes the change when it is added.
    Result<> modify_icon(const char* what) {
        if (!window_ || !added_ || !is_shown(window_, icon_id_)) return {};
        NOTIFYICONDATAW data = icon_data();
        if (shell_.notify(NIM_MODIFY, &data)) return {};
        const DWORD error = GetLastError();
        return std::unexpected(std::string("the tray ") + what + " could not be changed" +
                               (error ? ": " + os::system_error_text(int(error)) : std::string()));
    }

    bool is_base(const Image& image) const {
        return options_.icon && image.width == options_.icon->width && image.height == options_.icon->height &&
               std::ranges::equal(image.rgba, base_pixels_);
    }

    // The image the tray was made with is the program's own icon: drawn from the program's icon
    // group at the notification area's size where it has one. Other images (the unread dot) are
    // made of their pixels.
    HICON make_icon(const Image& image) const {
        if (is_base(image) && window_)
            if (HICON icon = program_icon(icon_size(IconRole::small, GetDpiForWindow(window_)))) return icon;
        return icon_from_image(image);
    }

    void refresh_base_icon() {
        if (!showing_base_ || !options_.icon) return;
        if (HICON icon = make_icon(*options_.icon)) {
            std::swap(icon_, icon);
            if (icon) DestroyIcon(icon);
        }
    }

    static POINT cursor() {
        POINT at{};
        GetCursorPos(&at);
        return at;
    }

    void open_menu(POINT at) {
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
    TrayShell shell_;
    std::vector<std::uint8_t> base_pixels_;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HICON icon_ = nullptr;
    bool showing_base_ = true;  // icon_ is the image the tray was made with
    // One icon per window, so the window alone tells the icons apart.
    static constexpr UINT icon_id_ = 1;
    UINT taskbar_created_ = 0;
    bool added_ = false;      // the notification area holds the icon
    bool version_4_ = false;  // and sends its events in version 4's layout
    unsigned retries_ = 0;    // failed adds since the last success or new taskbar
    DWORD last_error_ = 0;
    bool reported_ = false;  // the first refusal has been logged
};

LRESULT tray_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* tray = static_cast<WinTray*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        tray->attach(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray));
    }
    if (auto* tray = reinterpret_cast<WinTray*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return tray->on_message(message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return util::at_callback_edge("tray window procedure", LRESULT(0),
                                  [&] { return tray_message(window, message, wparam, lparam); });
}

}  // namespace

std::chrono::milliseconds tray_retry_pause(const TrayShell& shell, unsigned retry) {
    auto pause = shell.first_retry;
    for (unsigned i = 1; i < retry && pause < shell.last_retry; ++i) pause *= 2;
    return std::min(pause, shell.last_retry);
}

Result<std::unique_ptr<Tray>> make_tray(TrayOptions options, TrayShell shell) {
    auto tray = std::make_unique<WinTray>(std::move(options), std::move(shell));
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
