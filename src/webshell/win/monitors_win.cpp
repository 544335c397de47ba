// The optional queries of the desktop: its monitors (the primary one first) and the pointer.
#include <windows.h>
// shellscalingapi.h needs windows.h first
#include <shellscalingapi.h>

#include "os/system_error.hpp"
#include "os/wide_win.hpp"
#include "util/callback_edge.hpp"
#include "webshell/win/backend_win.hpp"

namespace mvn::webshell::win {

// A null handle or a failed query gives MonitorInfo as default-built, with no name, position or
// size.
MonitorInfo monitor_info(HMONITOR monitor) {
    MonitorInfo info;
    MONITORINFOEXW details{};
    details.cbSize = sizeof details;
    if (!monitor || !GetMonitorInfoW(monitor, &details)) return info;
    info.name = os::narrow(details.szDevice);
    info.position = {details.rcMonitor.left, details.rcMonitor.top};
    // rcMonitor is in virtual-screen coordinates, so a monitor left of the primary has a negative
    // left, e.g. -1920 to 0, still 1920 wide.
    info.size = {details.rcMonitor.right - details.rcMonitor.left, details.rcMonitor.bottom - details.rcMonitor.top};
    UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
    // Only the horizontal DPI is used; 144 DPI gives 1.5, and a failed query leaves the scale
    // factor as it was.
    if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)))
        info.scale_factor = static_cast<double>(dpi_x) / USER_DEFAULT_SCREEN_DPI;
    return info;
}

Result<std::vector<MonitorInfo>> WinBackend::monitors() const {
    std::vector<HMONITOR> handles;
    // The handle list arrives through the LPARAM; answering FALSE stops the enumeration, which is
    // what a failure inside the callback answers.
    auto add = [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
        return util::at_callback_edge("monitor enumeration", FALSE, [&] {
            reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
            return TRUE;
        });
    };
    if (!EnumDisplayMonitors(nullptr, nullptr, add, reinterpret_cast<LPARAM>(&handles)))
        return std::unexpected("the monitors could not be listed: " + os::last_system_error_text());
    std::vector<MonitorInfo> all;
    for (HMONITOR monitor : handles) {
        MONITORINFO details{};
        details.cbSize = sizeof details;
        // A monitor whose details cannot be read counts as not primary; the others keep the order
        // the enumeration gave them.
        const bool primary = GetMonitorInfoW(monitor, &details) && (details.dwFlags & MONITORINFOF_PRIMARY);
        all.insert(primary ? all.begin() : all.end(), monitor_info(monitor));
    }
    return all;
}

Result<PhysicalPosition> WinBackend::cursor_position() const {
    POINT at{};
    // Physical pixels in virtual-screen coordinates, the same space as the monitors' positions.
    if (!GetCursorPos(&at)) return std::unexpected("the pointer's position is unknown: " + os::last_system_error_text());
    return PhysicalPosition{at.x, at.y};
}

}  // namespace mvn::webshell::win
