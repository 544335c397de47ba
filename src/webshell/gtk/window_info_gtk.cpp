// What the page may ask about a window, as GTK and the desktop know it. GDK works in logical
// pixels; the answers are physical, as on the other platforms.
#include "webshell/gtk/window_gtk.hpp"

namespace mvn::webshell::gtk {

Result<WindowInfo> GtkWebWindow::info() const {
    if (auto ok = alive(); !ok) return std::unexpected(ok.error());
    GtkWindow* window = GTK_WINDOW(window_);
    WindowInfo info;
    const char* title = gtk_window_get_title(window);
    info.title = title ? title : "";
    const int scale = gtk_widget_get_scale_factor(window_);
    info.scale_factor = scale;

    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    info.inner_size = {width * scale, height * scale};
    info.outer_size = info.inner_size;
    GdkWindowState state{};
    // A window never shown has no GDK window yet: its place is the one asked for.
    if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
        int x = 0, y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        info.inner_position = {x * scale, y * scale};
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);  // with the desktop's frame and title bar
        info.outer_position = {frame.x * scale, frame.y * scale};
        info.outer_size = {frame.width * scale, frame.height * scale};
        state = gdk_window_get_state(gdk);
        if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk))
            info.monitor = monitor_info(monitor);
    } else {
        int x = 0, y = 0;
        gtk_window_get_position(window, &x, &y);
        info.inner_position = info.outer_position = {x * scale, y * scale};
    }
    info.focused = gtk_window_is_active(window) != FALSE;
    info.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    info.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    info.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    // Full screen shows no frame, as on Windows.
    info.decorated = gtk_window_get_decorated(window) != FALSE && !info.fullscreen;
    info.resizable = gtk_window_get_resizable(window) != FALSE;
    info.closable = gtk_window_get_deletable(window) != FALSE;
    info.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
    info.enabled = gtk_widget_is_sensitive(window_) != FALSE;
    return info;
}

}  // namespace mvn::webshell::gtk
