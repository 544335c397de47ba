// The backend's desktop services on GTK: the monitors, timers on the main loop, and the
// network's comings and goings as GIO's network monitor reports them.
#include "webshell/gtk/backend_gtk.hpp"

namespace mvn::webshell::gtk {

namespace {

using Work = std::function<void()>;

// Runs the wrapped work once and returns G_SOURCE_REMOVE, so a timeout fires a single time; GLib
// then calls delete_work to free the function.
gboolean run_work(gpointer data) {
    (*static_cast<Work*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) { delete static_cast<Work*>(data); }

}  // namespace

// GDK reports geometry in logical units, so each value is multiplied by the integer scale factor
// to get device pixels: a 1280x720 area at scale 2 becomes 2560x1440. A missing model becomes an
// empty string.
MonitorInfo monitor_info(GdkMonitor* monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return {model ? model : "", {area.x * scale, area.y * scale}, {area.width * scale, area.height * scale},
            static_cast<double>(scale)};
}

Result<std::vector<MonitorInfo>> GtkBackend::monitors() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected("no display");
    std::vector<MonitorInfo> all;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        MonitorInfo info = monitor_info(monitor);
        // The primary monitor is moved to the front and the rest keep GDK's order; with no
        // primary, nothing matches and the order is unchanged.
        if (monitor == primary)
            all.insert(all.begin(), std::move(info));
        else
            all.push_back(std::move(info));
    }
    return all;
}

Result<> GtkBackend::post_after(std::chrono::milliseconds delay, std::function<void()> work) {
    // A negative delay is clamped to 0 so the cast to guint cannot wrap to a huge interval: -5 ms
    // fires at once.
    const auto ms = delay.count() < 0 ? 0 : delay.count();
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), run_work, new Work(std::move(work)), delete_work);
    return {};
}

Result<> GtkBackend::watch_network(std::function<void()> on_available) {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    if (!monitor) return std::unexpected("no network monitor");
    // The starting state is recorded so that on_available runs only on a change from unavailable
    // to available, not on repeated reports while the network stays up.
    auto watch = std::make_unique<NetworkWatch>(NetworkWatch{std::move(on_available),
                                                             g_network_monitor_get_network_available(monitor) != FALSE});
    g_signal_connect(monitor, "network-changed", G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer data) {
                         auto& watch = *static_cast<NetworkWatch*>(data);
                         const bool was = watch.available;
                         watch.available = available != FALSE;
                         if (watch.available && !was) watch.on_available();
                     }),
                     watch.get());
    // The list owns each watch, keeping the signal handler's data pointer valid while the handler
    // stays connected.
    network_watches_.push_back(std::move(watch));
    return {};
}

}  // namespace mvn::webshell::gtk
