#pragma once
// The GTK 3 + WebKitGTK 4.1 backend, shared between its files: the loop and posting
// (loop_gtk.cpp), windows with their web views (window_gtk.cpp, navigation_gtk.cpp), the tray
// (tray_gtk.cpp), the message dialog (dialog_gtk.cpp), the URL opener (opener_gtk.cpp), the log
// writer (log_gtk.cpp) and the backend itself with its factory (backend_gtk.cpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/backend.hpp"

namespace mvn::webshell::gtk {

// Owns one reference of a GObject.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted) : p_(adopted) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() {
        if (p_) g_object_unref(p_);
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A watch of the descriptor on GLib's default main context (the loop the backend runs). Any
// thread.
Result<std::unique_ptr<os::DescriptorWatch>> watch_descriptor(int fd, std::function<void()> on_ready);

// GLib, GTK and WebKit report through GLib's log; only their errors reach standard error, as
// "[shell] " lines. Installed once, before GTK starts.
void install_log_writer();

// The pixels as a GdkPixbuf with its own copy of the data.
Ref<GdkPixbuf> pixbuf_from_image(const Image& image);

class GtkWebWindow;

// Whether the machine has a GPU that draws for us (a DRM render node).
bool has_render_node();

// A web view with the settings every window uses, not yet in a window, and its content manager
// (scripts and the page channel go there).
struct PreparedView {
    Ref<WebKitWebView> view;
    Ref<WebKitUserContentManager> content;
};
PreparedView new_web_view(WebKitWebContext* context);

// A monitor's name, place and size in physical pixels, and scale (services_gtk.cpp).
MonitorInfo monitor_info(GdkMonitor* monitor);

class GtkBackend final : public Backend {
public:
    // gl_switch_set: GDK_GL=disable was put in the environment for GTK's start; it is taken
    // out again once the first web process has started.
    GtkBackend(Ref<WebKitWebContext> web_context, bool gl_switch_set);
    ~GtkBackend() override;

    void run(std::function<void()> on_ready) override;
    void quit() override;
    void post(std::function<void()> work) override;

    Result<std::shared_ptr<Window>> create_window(WindowOptions options) override;
    Result<std::unique_ptr<Tray>> create_tray(TrayOptions options) override;
    bool show_message_dialog(const MessageDialog& dialog) override;
    Result<> open_url(const std::string& url) override;
    void run_until(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) override;
    void pre_exit_cleanup() override;
    // services_gtk.cpp
    Result<std::vector<MonitorInfo>> monitors() const override;
    Result<> post_after(std::chrono::milliseconds delay, std::function<void()> work) override;
    Result<> watch_network(std::function<void()> on_available) override;
    Result<std::unique_ptr<os::DescriptorWatch>> watch_descriptor(int fd, std::function<void()> on_ready) override;

    // The prepared web view (see prepare_web_view), or a new one.
    PreparedView take_web_view();

    // A window's widget is gone: forget it.
    void window_destroyed(GtkWebWindow* window);
    // The live window showing this web view, or null.
    std::shared_ptr<GtkWebWindow> window_for_view(WebKitWebView* view) const;

private:
    // Makes the first window's web view as the loop starts, before set-up, and starts its web
    // process: that window's page then loads without waiting for the process (web_view_gtk.cpp).
    void prepare_web_view();

    Ref<WebKitWebContext> web_context_;
    PreparedView prepared_;
    bool gl_switch_set_;
    GMainLoop* loop_ = nullptr;
    bool quit_requested_ = false;
    // Live windows; each stays alive while its widget exists, whoever else holds it.
    std::vector<std::shared_ptr<GtkWebWindow>> windows_;
    std::vector<Ref<GtkStatusIcon>> status_icons_;  // hidden by pre_exit_cleanup
    struct NetworkWatch {
        std::function<void()> on_available;
        bool available = true;
    };
    std::vector<std::unique_ptr<NetworkWatch>> network_watches_;
};

// The web context every window shares: its data kept under the per-user data and cache
// directories named by the application identifier.
Ref<WebKitWebContext> make_web_context(const std::string& app_identifier);

// Has every web process the context starts load the navigation guard (navigation_guard.hpp)
// with this service domain, so the main window's rule holds before the first request. Called
// before anything is loaded; an empty domain guards nothing (navigation_guard_loading_gtk.cpp).
void load_navigation_guard(WebKitWebContext* context, std::string_view service_domain);

// Downloads of the context's views go to their window's on_download (downloads_gtk.cpp).
void connect_downloads(GtkBackend& backend, WebKitWebContext* context);

// The tray and, in icon_out, a reference of its status icon.
Result<std::unique_ptr<Tray>> make_tray(TrayOptions options, Ref<GtkStatusIcon>& icon_out);

}  // namespace mvn::webshell::gtk
