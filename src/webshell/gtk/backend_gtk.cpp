// The GTK backend: its windows and trays, the pre-exit clean-up, and the factory.
#include <algorithm>

#include "webshell/engine_settings.hpp"
#include "webshell/gtk/backend_gtk.hpp"
#include "webshell/gtk/window_gtk.hpp"
#include "webshell/platform_backend.hpp"
#include "webshell/start_trace.hpp"

namespace mvn::webshell::gtk {

GtkBackend::GtkBackend(Ref<WebKitWebContext> web_context, bool gl_switch_set)
    : web_context_(std::move(web_context)), gl_switch_set_(gl_switch_set) {
    connect_downloads(*this, web_context_.get());
}

GtkBackend::~GtkBackend() {
    g_signal_handlers_disconnect_by_data(web_context_.get(), this);
    for (const auto& watch : network_watches_)
        g_signal_handlers_disconnect_by_data(g_network_monitor_get_default(), watch.get());
    windows_.clear();
    status_icons_.clear();
}

Result<std::shared_ptr<Window>> GtkBackend::create_window(WindowOptions options) {
    auto window = std::make_shared<GtkWebWindow>(*this, std::move(options));
    windows_.push_back(window);
    if (auto built = window->build(); !built) {
        window_destroyed(window.get());
        return std::unexpected(built.error());
    }
    return window;
}

void GtkBackend::window_destroyed(GtkWebWindow* window) {
    std::erase_if(windows_, [window](const auto& w) { return w.get() == window; });
}

std::shared_ptr<GtkWebWindow> GtkBackend::window_for_view(WebKitWebView* view) const {
    for (const auto& window : windows_)
        if (window->view() == view) return window;
    return nullptr;
}

Result<std::unique_ptr<Tray>> GtkBackend::create_tray(TrayOptions options) {
    Ref<GtkStatusIcon> icon;
    auto tray = make_tray(std::move(options), icon);
    if (tray) status_icons_.push_back(std::move(icon));
    return tray;
}

void GtkBackend::pre_exit_cleanup() {
    for (const auto& window : windows_) (void)window->hide();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    for (const auto& icon : status_icons_) gtk_status_icon_set_visible(icon.get(), FALSE);
#pragma GCC diagnostic pop
    // The process ends without returning to the loop: send what is queued for the display now.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

Ref<GdkPixbuf> pixbuf_from_image(const Image& image) {
    const std::size_t stride = std::size_t{image.width} * 4;
    if (image.width == 0 || image.height == 0 || image.rgba.size() < stride * image.height)
        return {};
    GBytes* bytes = g_bytes_new(image.rgba.data(), stride * image.height);
    Ref<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                    static_cast<int>(image.width),
                                                    static_cast<int>(image.height),
                                                    static_cast<int>(stride)));
    g_bytes_unref(bytes);
    return pixbuf;
}

Ref<WebKitWebContext> make_web_context(const std::string& app_identifier) {
    // Cookies, local storage and caches persist per user, like a browser profile, so the web
    // app's sign-in survives a restart.
    gchar* data = g_build_filename(g_get_user_data_dir(), app_identifier.c_str(), "webkit", nullptr);
    gchar* cache = g_build_filename(g_get_user_cache_dir(), app_identifier.c_str(), "webkit", nullptr);
    gchar* cookies = g_build_filename(data, "cookies.sqlite", nullptr);
    auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data, "base-cache-directory", cache, nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    Ref<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(manager));
    // One web app that stays open: a document browser's caches (the disk cache stays, the
    // memory cache is smaller than a general browser's).
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    // A proxy the organisation sets replaces the system's for the page's own traffic.
    if (const auto& settings = engine_settings(); !settings.proxy_server.empty()) {
        const std::string uri = settings.proxy_server.find("://") == std::string::npos
                                    ? "http://" + settings.proxy_server
                                    : settings.proxy_server;
        std::vector<const gchar*> ignore;
        for (const auto& host : settings.proxy_bypass) ignore.push_back(host.c_str());
        ignore.push_back(nullptr);
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(uri.c_str(), ignore.data());
        webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    g_object_unref(manager);
    g_free(cookies);
    g_free(cache);
    g_free(data);
    return context;
}

}  // namespace mvn::webshell::gtk

namespace mvn::webshell {

Result<std::unique_ptr<Backend>> make_platform_backend(std::string_view app_identifier,
                                                       std::string_view service_domain) {
    gtk::install_log_writer();
    const std::string identifier(app_identifier);
    g_set_prgname(identifier.c_str());  // the window class, matched to the desktop entry
    // Without a GPU, GDK's probe of GLX loads Mesa's software renderer for nothing, here and in
    // the web process: no window draws with GL there (web views take the non-composited path).
    // The backend takes the switch back out once the web process has started, so programs the
    // shell starts later do not inherit it.
    const bool gl_off = !gtk::has_render_node() && !g_getenv("GDK_GL");
    if (gl_off) g_setenv("GDK_GL", "disable", TRUE);
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected("cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
    trace_start_step("GTK ready");
    // Likewise WebKit opens an EGL display in this process as the web context is made: about a
    // second of loading Mesa and LLVM without a GPU, for paths only a GPU takes (here the web
    // process draws in software, and the window shows its pixels without GL). libglvnd, given
    // an empty list of EGL vendors, finds none in this process; the web process, which needs
    // EGL, starts after the list is taken out again.
    const bool egl_off = !gtk::has_render_node() && !g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES") &&
                         !g_getenv("__EGL_VENDOR_LIBRARY_DIRS");
    if (egl_off) g_setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null", TRUE);
    auto web_context = gtk::make_web_context(identifier);
    if (egl_off) g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
    // Before the backend prepares the first web view and starts its web process.
    gtk::load_navigation_guard(web_context.get(), service_domain);
    return std::make_unique<gtk::GtkBackend>(std::move(web_context), gl_off);
}

}  // namespace mvn::webshell
