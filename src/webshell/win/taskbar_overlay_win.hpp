#pragma once
// The overlay icon on a window's taskbar button (ITaskbarList3::SetOverlayIcon). The taskbar
// takes one only once it has made the button, which it announces with the registered message
// "TaskbarButtonCreated"; it makes the button anew (and announces it again) when a hidden window
// is shown and when Explorer restarts, forgetting the overlay each time. The keeper remembers
// the overlay and gives it to every new button, drawn at the button's small-icon size for the
// window's DPI.
#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <optional>

#include "webshell/win/backend_win.hpp"

namespace mvn::webshell::win {

// The message the taskbar sends a window when it has made (or made again) its button.
UINT taskbar_button_created_message();

class TaskbarOverlayKeeper {
public:
    // The taskbar's interface, initialised (HrInit), or the reason there is none.
    using Connect = std::function<Result<Com<ITaskbarList3>>()>;
    static Result<Com<ITaskbarList3>> connect_to_taskbar();

    explicit TaskbarOverlayKeeper(HWND hwnd, Connect connect = connect_to_taskbar);

    // The overlay from now on (none clears it), shown at once when the button exists.
    Result<> set(std::optional<TaskbarOverlay> overlay, UINT dpi);
    // The taskbar has made the button: a new taskbar (Explorer restarted) gets a new
    // connection, and the overlay, if any, is given to it.
    Result<> button_created(UINT dpi);
    // The window moved to a monitor of another scale: the overlay at the new size.
    Result<> dpi_changed(UINT dpi);

private:
    Result<> apply(UINT dpi);

    HWND hwnd_;
    Connect connect_;
    Com<ITaskbarList3> taskbar_;
    bool button_ = false;  // the taskbar has announced the button
    std::optional<TaskbarOverlay> overlay_;
};

}  // namespace mvn::webshell::win
