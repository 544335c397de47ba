/*
 * Keeps an overlay icon on one window's taskbar button across the taskbar's rebuilds of that
 * button. set stores the overlay and shows it only once button_created has marked the button as
 * made, so an overlay given earlier waits for that announcement. button_created also drops the
 * taskbar connection, and dpi_changed redraws the overlay at the new size. apply connects lazily
 * through connect_, draws the icon, hands it to SetOverlayIcon and forgets the connection when the
 * call fails.
 */
#include "webshell/win/taskbar_overlay_win.hpp"

#include <string>
#include <utility>

#include "os/wide_win.hpp"
#include "webshell/win/icon_group_win.hpp"

namespace mvn::webshell::win {

UINT taskbar_button_created_message() {
    // Registered once per process; the system returns the same number for every caller of this
    // name, so it matches what the taskbar sends.
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

Result<Com<ITaskbarList3>> TaskbarOverlayKeeper::connect_to_taskbar() {
    Com<ITaskbarList3> taskbar;
    if (const HRESULT hr = CoCreateInstance(__uuidof(TaskbarList), nullptr, CLSCTX_INPROC_SERVER,
                                            __uuidof(ITaskbarList3), reinterpret_cast<void**>(taskbar.put()));
        FAILED(hr))
        return std::unexpected("the taskbar cannot be reached (" + hresult_text(hr) + ")");
    if (const HRESULT hr = taskbar->HrInit(); FAILED(hr))
        return std::unexpected("the taskbar cannot be reached (" + hresult_text(hr) + ")");
    return taskbar;
}

TaskbarOverlayKeeper::TaskbarOverlayKeeper(HWND hwnd, Connect connect) : hwnd_(hwnd), connect_(std::move(connect)) {}

Result<> TaskbarOverlayKeeper::set(std::optional<TaskbarOverlay> overlay, UINT dpi) {
    const bool was_shown = overlay_.has_value();
    overlay_ = std::move(overlay);
    // Until the button exists the taskbar would drop it: it is given with the button.
    if (!button_ || (!overlay_ && !was_shown)) return {};
    return apply(dpi);
}

Result<> TaskbarOverlayKeeper::button_created(UINT dpi) {
    button_ = true;
    // The new button may belong to a restarted Explorer, so apply connects anew instead of using
    // the old interface.
    taskbar_.reset();
    if (!overlay_) return {};
    return apply(dpi);
}

Result<> TaskbarOverlayKeeper::dpi_changed(UINT dpi) {
    if (!button_ || !overlay_) return {};
    return apply(dpi);
}

Result<> TaskbarOverlayKeeper::apply(UINT dpi) {
    if (!taskbar_) {
        auto connected = connect_();
        // taskbar_ stays empty, so the next apply tries to connect again.
        if (!connected) return std::unexpected(connected.error());
        taskbar_ = std::move(*connected);
    }
    HICON icon = nullptr;
    std::wstring description;
    if (overlay_) {
        const int size = icon_size(IconRole::small, dpi);
        const auto pixels = overlay_->draw ? overlay_->draw(size) : std::vector<std::uint8_t>();
        icon = icon_from_image({pixels, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size)});
        if (!icon) return std::unexpected(std::string("the overlay icon could not be made"));
        description = os::widen(overlay_->description);
    }
    // A null icon clears the overlay; the description goes only with an icon.
    const HRESULT hr = taskbar_->SetOverlayIcon(hwnd_, icon, icon ? description.c_str() : nullptr);
    // The taskbar draws from a copy of its own.
    if (icon) DestroyIcon(icon);
    if (FAILED(hr)) {
        taskbar_.reset();  // asked anew next time, in case Explorer went away
        return std::unexpected("the taskbar refused the overlay icon (" + hresult_text(hr) + ")");
    }
    return {};
}

}  // namespace mvn::webshell::win
