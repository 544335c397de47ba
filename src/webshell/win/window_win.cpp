// A window: a top-level Win32 window whose client area the web view fills. Sizes in the options
// are logical pixels (96 per inch); the window works in the pixels of the monitor it is on.
#include "webshell/win/window_win.hpp"

#include <algorithm>
#include <utility>

#include "os/system_error.hpp"
#include "os/wide_win.hpp"
#include "util/callback_edge.hpp"
#include "util/diagnostic.hpp"
#include "webshell/win/icon_group_win.hpp"

namespace mvn::webshell::win {

namespace {

constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD window_ex_style = 0;

// A web view that takes longer than this to come up is reported as failed.
constexpr auto web_view_deadline = std::chrono::seconds(60);

int physical(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

// The outer size of a window whose client area is width × height logical pixels.
SIZE outer_size(int width, int height, UINT dpi) {
    RECT r{0, 0, physical(width, dpi), physical(height, dpi)};
    AdjustWindowRectExForDpi(&r, window_style, FALSE, window_ex_style, dpi);
    return {r.right - r.left, r.bottom - r.top};
}

// "light" or "dark" as the user's app colour setting says, when it says.
std::optional<std::string> app_theme() {
    DWORD light = 0, size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return light ? "light" : "dark";
}

// Foreground changes are refused to a process that has not had the user's last input; sharing
// the input state with the thread that owns the foreground window lifts that for this call.
void bring_to_foreground(HWND hwnd) {
    if (SetForegroundWindow(hwnd) && GetForegroundWindow() == hwnd) return;
    const DWORD self = GetCurrentThreadId();
    const DWORD owner = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const bool attached = owner && owner != self && AttachThreadInput(self, owner, TRUE);
    BringWindowToTop(hwnd);
    SetForegroundWindow(hwnd);
    if (attached) AttachThreadInput(self, owner, FALSE);
}

}  // namespace

COLORREF window_background(const std::optional<std::string>& theme) {
    // Windows' own dark app background; WebView2's white otherwise.
    return theme == "dark" ? RGB(0x20, 0x20, 0x20) : RGB(0xff, 0xff, 0xff);
}

Result<> register_web_window_class(HINSTANCE instance, const std::wstring& name) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = WinWebWindow::window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No class brush: each window paints its own background (WM_ERASEBKGND).
    window_class.hbrBackground = nullptr;
    // The executable's icon group (resource 1), for windows that set none of their own.
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    window_class.lpszClassName = name.c_str();
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected("the window class could not be registered: " + os::last_system_error_text());
    return {};
}

WinWebWindow::WinWebWindow(WinBackend& backend, WindowOptions options)
    : backend_(backend), options_(std::move(options)) {}

WinWebWindow::~WinWebWindow() {
    const bool own_thread = hwnd_ && GetWindowThreadProcessId(hwnd_, nullptr) == GetCurrentThreadId();
    if (own_thread) {
        // Gone without a word: nobody is left to hear of it.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        close_web_view();
        DestroyWindow(hwnd_);
    }
    if (own_thread || !hwnd_) {
        for (HICON icon : {icon_, small_icon_, big_icon_})
            if (icon) DestroyIcon(icon);
        if (background_) DeleteObject(background_);
    }
}

void WinWebWindow::apply_icons(UINT dpi) {
    // The program's icon group holds each size drawn for itself; the options' image (one size)
    // serves a program without one.
    HICON small_icon = program_icon(icon_size(IconRole::small, dpi));
    HICON big_icon = small_icon ? program_icon(icon_size(IconRole::big, dpi)) : nullptr;
    if (!small_icon || !big_icon) {
        if (small_icon) DestroyIcon(small_icon);
        if (!icon_ && options_.icon) icon_ = icon_from_image(*options_.icon);
        if (!icon_) return;
        small_icon = big_icon = nullptr;
    }
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon ? big_icon : icon_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon ? small_icon : icon_));
    // The window no longer uses the ones it had.
    if (small_icon_) DestroyIcon(small_icon_);
    if (big_icon_) DestroyIcon(big_icon_);
    small_icon_ = small_icon;
    big_icon_ = big_icon;
}

Result<> WinWebWindow::build() {
    // Painted from the first WM_ERASEBKGND until the page has drawn.
    background_colour_ = window_background(app_theme());
    background_ = CreateSolidBrush(background_colour_);
    const std::wstring title = os::widen(options_.title);
    hwnd_ = CreateWindowExW(window_ex_style, backend_.window_class().c_str(), title.c_str(), window_style,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                            backend_.instance(), this);
    if (!hwnd_) return std::unexpected("the window could not be created: " + os::last_system_error_text());
    taskbar_overlay_.emplace(hwnd_);

    // The system chose the position; the size is the inner size at the monitor's scale, kept
    // inside the monitor's work area.
    const UINT dpi = GetDpiForWindow(hwnd_);
    apply_icons(dpi);
    SIZE size = outer_size(options_.width, options_.height, dpi);
    RECT at{};
    GetWindowRect(hwnd_, &at);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        size.cx = std::min<LONG>(size.cx, work.right - work.left);
        size.cy = std::min<LONG>(size.cy, work.bottom - work.top);
        at.left = std::clamp<LONG>(at.left, work.left, work.right - size.cx);
        at.top = std::clamp<LONG>(at.top, work.top, work.bottom - size.cy);
    }
    if (options_.position) {  // a place of the caller's (kept from the last run), taken as it is
        at.left = options_.position->x;
        at.top = options_.position->y;
    }
    SetWindowPos(hwnd_, nullptr, at.left, at.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);

    zoom_ = options_.zoom > 0 ? options_.zoom : 1.0;
    maximize_on_show_ = options_.maximized;
    if (options_.visible) {
        ShowWindow(hwnd_, std::exchange(maximize_on_show_, false) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
    }

    // A hidden window makes its web view and loads its page all the same.
    start_web_view();
    if (!backend_.pump_until([this] { return state_ != WebViewState::creating; }, web_view_deadline))
        web_view_failed("the web view did not come up within 60 seconds");
    if (state_ == WebViewState::failed) {
        const std::string error = failure_;
        close_web_view();
        if (hwnd_) DestroyWindow(hwnd_);
        return std::unexpected(error);
    }
    announce_destroy_ = true;
    // Asked again now that the close handling can answer it.
    if (std::exchange(close_deferred_, false)) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    return {};
}

LRESULT CALLBACK WinWebWindow::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return util::at_callback_edge("window procedure", LRESULT(0),
                                  [&] { return route_message(hwnd, msg, wparam, lparam); });
}

LRESULT WinWebWindow::route_message(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* window = static_cast<WinWebWindow*>(create->lpCreateParams);
        window->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<WinWebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window) return DefWindowProcW(hwnd, msg, wparam, lparam);
    return window->handle(msg, wparam, lparam);
}

LRESULT WinWebWindow::handle(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == taskbar_button_created_message() && msg != 0) {
        if (taskbar_overlay_)
            if (auto given = taskbar_overlay_->button_created(GetDpiForWindow(hwnd_)); !given)
                util::write_diagnostic("任务栏未读数无法更新：" + given.error());
        return DefWindowProcW(hwnd_, msg, wparam, lparam);
    }
    switch (msg) {
    case WM_GETMINMAXINFO:
        if (options_.min_width > 0 || options_.min_height > 0) {
            const SIZE least = outer_size(options_.min_width, options_.min_height, GetDpiForWindow(hwnd_));
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            if (options_.min_width > 0) limits->ptMinTrackSize.x = least.cx;
            if (options_.min_height > 0) limits->ptMinTrackSize.y = least.cy;
        }
        return 0;
    case WM_WINDOWPOSCHANGED:
        // Shown, hidden (closed to the tray), minimised or restored: a web view out of sight
        // stops drawing, and WebView2 lowers what it holds for it.
        if (on_screen() != was_on_screen_) show_web_views();
        apply_memory_target();
        return DefWindowProcW(hwnd_, msg, wparam, lparam);  // sends WM_SIZE and WM_MOVE
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) {
            fit_web_view();
            report_placement();
        }
        return 0;
    case WM_MOVE:
        // Pop-ups of the page (select lists, tooltips) are placed from the window's position.
        if (controller_) controller_->NotifyParentWindowPositionChanged();
        // Every move (dragging, snapping, a program's), not only the end of a drag: the keeper
        // drops repeats and writes at most once a second.
        if (!IsIconic(hwnd_)) report_placement();
        return 0;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hwnd_, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, background_ ? background_ : GetSysColorBrush(COLOR_WINDOW));
        return 1;
    }
    case WM_DPICHANGED: {
        apply_icons(HIWORD(wparam));  // the sizes of the new monitor's scale
        if (taskbar_overlay_)
            if (auto redrawn = taskbar_overlay_->dpi_changed(HIWORD(wparam)); !redrawn)
                util::write_diagnostic("任务栏未读数无法更新：" + redrawn.error());
        if (fullscreen_) {  // still covering its monitor; the placement to go back to is kept
            fit_web_view();
            return 0;
        }
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        fit_web_view();
        return 0;
    }
    case WM_SETFOCUS:
        focus_web_view();
        return 0;
    case WM_CLOSE: {
        // The close handling is attached once the window exists; until then a request waits.
        if (state_ == WebViewState::creating) {
            close_deferred_ = true;
            return 0;
        }
        auto keep = shared_from_this();
        if (options_.on_close_requested && options_.on_close_requested()) return 0;
        DestroyWindow(hwnd_);
        return 0;
    }
    case WM_DESTROY:
        on_destroy();
        return 0;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_SETTINGCHANGE:
        return backend_.program_notice(hwnd_, msg, wparam, lparam);
    default:
        return DefWindowProcW(hwnd_, msg, wparam, lparam);
    }
}

void WinWebWindow::on_destroy() {
    auto keep = shared_from_this();
    // No message of this window may reach the object from here on; it can go away below.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    close_web_view();
    hwnd_ = nullptr;
    if (state_ == WebViewState::creating) web_view_failed("the window was closed before its web view was ready");
    backend_.window_destroyed(this);
    if (announce_destroy_ && options_.on_destroyed) options_.on_destroyed();
}

Result<> WinWebWindow::alive() const {
    if (!hwnd_) return std::unexpected("the window " + options_.label + " has been destroyed");
    return {};
}

Result<> WinWebWindow::show() {
    if (auto ok = alive(); !ok) return ok;
    ShowWindow(hwnd_, std::exchange(maximize_on_show_, false) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return {};
}

Result<> WinWebWindow::hide() {
    if (auto ok = alive(); !ok) return ok;
    ShowWindow(hwnd_, SW_HIDE);
    return {};
}

Result<> WinWebWindow::unminimize() {
    if (auto ok = alive(); !ok) return ok;
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    return {};
}

Result<> WinWebWindow::set_focus() {
    if (auto ok = alive(); !ok) return ok;
    bring_to_foreground(hwnd_);
    SetFocus(hwnd_);  // WM_SETFOCUS passes it on to the page
    return {};
}

bool WinWebWindow::is_visible() const { return hwnd_ && IsWindowVisible(hwnd_); }

void WinWebWindow::destroy() {
    if (hwnd_) DestroyWindow(hwnd_);
}

Result<> WinWebWindow::toggle_maximize() {
    if (auto ok = alive(); !ok) return ok;
    ShowWindow(hwnd_, IsZoomed(hwnd_) ? SW_RESTORE : SW_MAXIMIZE);
    return {};
}

Result<> WinWebWindow::set_taskbar_overlay(std::optional<TaskbarOverlay> overlay) {
    if (auto ok = alive(); !ok) return ok;
    return taskbar_overlay_->set(std::move(overlay), GetDpiForWindow(hwnd_));
}

Result<WindowInfo> WinWebWindow::info() const {
    if (auto ok = alive(); !ok) return std::unexpected(ok.error());
    WindowInfo info;
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(hwnd_, title.data(), static_cast<int>(title.size()))));
    info.title = os::narrow(title);

    RECT outer{}, client{};
    GetWindowRect(hwnd_, &outer);
    GetClientRect(hwnd_, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    info.outer_position = {outer.left, outer.top};
    info.outer_size = {outer.right - outer.left, outer.bottom - outer.top};
    info.inner_position = {origin.x, origin.y};
    info.inner_size = {client.right - client.left, client.bottom - client.top};
    info.scale_factor = static_cast<double>(GetDpiForWindow(hwnd_)) / USER_DEFAULT_SCREEN_DPI;

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    info.focused = GetForegroundWindow() == hwnd_;
    info.maximized = IsZoomed(hwnd_);
    info.minimized = IsIconic(hwnd_);
    info.fullscreen = fullscreen_;
    info.decorated = (style & WS_CAPTION) == WS_CAPTION;
    info.resizable = style & WS_THICKFRAME;
    info.minimizable = style & WS_MINIMIZEBOX;
    info.maximizable = style & WS_MAXIMIZEBOX;
    info.closable = !(GetClassLongPtrW(hwnd_, GCL_STYLE) & CS_NOCLOSE);
    info.always_on_top = ex_style & WS_EX_TOPMOST;
    info.enabled = IsWindowEnabled(hwnd_);
    info.theme = app_theme();
    info.monitor = monitor_info(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
    return info;
}

}  // namespace mvn::webshell::win

namespace mvn::webshell::win {

void WinWebWindow::report_placement() {
    // Full screen is the page's, not a place of the user's: the one before it stays the one kept.
    if (!options_.on_placement_changed || !announce_destroy_ || fullscreen_) return;
    if (auto now = placement()) options_.on_placement_changed(*now);
}

void WinWebWindow::set_fullscreen(bool on) {
    if (!hwnd_ || on == fullscreen_) return;
    const auto style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    if (on) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        before_fullscreen_.length = sizeof before_fullscreen_;
        if (!GetWindowPlacement(hwnd_, &before_fullscreen_) ||
            !GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        // Set first: the moves below are no placement of the user's.
        fullscreen_ = true;
        // The whole monitor, above the taskbar (which Windows then keeps out of the way). A
        // maximized window stops being one meanwhile, or it would keep to its maximized or normal
        // size; the placement put back after maximizes it again.
        SetWindowLongPtrW(hwnd_, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE));
        const RECT& screen = monitor.rcMonitor;
        SetWindowPos(hwnd_, HWND_TOP, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        return;
    }
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
    // The normal rectangle as it was, then maximized again if it was; a window hidden meanwhile
    // (closed to the tray) stays hidden and is maximized when shown.
    WINDOWPLACEMENT back = before_fullscreen_;
    const bool maximize = back.showCmd == SW_SHOWMAXIMIZED ||
                          (back.showCmd == SW_SHOWMINIMIZED && (back.flags & WPF_RESTORETOMAXIMIZED));
    const bool visible = IsWindowVisible(hwnd_);
    back.showCmd = visible ? SW_SHOWNORMAL : SW_HIDE;
    SetWindowPlacement(hwnd_, &back);
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    if (maximize && visible)
        ShowWindow(hwnd_, SW_MAXIMIZE);
    else if (maximize)
        maximize_on_show_ = true;
    fullscreen_ = false;
    fit_web_view();
    report_placement();
}

// The outer top-left corner in screen pixels and the inner size in the logical pixels the
// window was asked for with, of the restored window (also while maximized or minimized, and
// while full screen: the placement it goes back to).
Result<WindowPlacement> WinWebWindow::placement() const {
    if (auto ok = alive(); !ok) return std::unexpected(ok.error());
    WINDOWPLACEMENT where = before_fullscreen_;
    where.length = sizeof where;
    if (!fullscreen_ && !GetWindowPlacement(hwnd_, &where))
        return std::unexpected("the window's place is unknown: " + os::last_system_error_text());
    RECT outer = where.rcNormalPosition;  // workspace coordinates: shifted by a top or left taskbar
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromRect(&outer, MONITOR_DEFAULTTONEAREST), &monitor))
        OffsetRect(&outer, monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top);
    const UINT dpi = GetDpiForWindow(hwnd_);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, window_style, FALSE, window_ex_style, dpi);
    const int inner_width = (outer.right - outer.left) - (frame.right - frame.left);
    const int inner_height = (outer.bottom - outer.top) - (frame.bottom - frame.top);
    WindowPlacement placement;
    placement.position = {outer.left, outer.top};
    placement.size = {MulDiv(inner_width, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi)),
                      MulDiv(inner_height, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi))};
    placement.maximized = fullscreen_ ? where.showCmd == SW_SHOWMAXIMIZED ||
                                            (where.showCmd == SW_SHOWMINIMIZED && (where.flags & WPF_RESTORETOMAXIMIZED))
                                      : IsZoomed(hwnd_) || (IsIconic(hwnd_) && (where.flags & WPF_RESTORETOMAXIMIZED));
    return placement;
}

}  // namespace mvn::webshell::win
