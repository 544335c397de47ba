// A window: a GtkWindow with one WebKitWebView, its scripts and its page channel.
#include "webshell/gtk/window_gtk.hpp"

#include <gdk/gdkx.h>

#include "webshell/start_trace.hpp"

namespace mvn::webshell::gtk {

namespace {

// The page API script posts its messages to window.webkit.messageHandlers.<this>.
constexpr const char* channel_name = "mvn";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) trace_start_step("page committed");
    if (event == WEBKIT_LOAD_FINISHED) trace_start_step("page loaded");
}

}  // namespace

GtkWebWindow::GtkWebWindow(GtkBackend& backend, WindowOptions options)
    : backend_(backend), options_(std::move(options)) {}

GtkWebWindow::~GtkWebWindow() {
    release_notice();
    if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
}

Result<> GtkWebWindow::build() {
    auto [view, content] = backend_.take_web_view();
    content_ = std::move(content);
    for (const std::string& source : options_.init_scripts) {
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_.get(), script);
        webkit_user_script_unref(script);
    }
    if (!webkit_user_content_manager_register_script_message_handler(content_.get(), channel_name))
        return std::unexpected("the page channel could not be registered");
    g_signal_connect(content_.get(), (std::string("script-message-received::") + channel_name).c_str(),
                     G_CALLBACK(on_script_message), this);

    view_ = view.get();  // the window holds it from here on
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
    if (options_.icon) {
        Ref<GdkPixbuf> icon = pixbuf_from_image(*options_.icon);
        if (icon) gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
    }
    // The minimum is the page's, not the frame's: asked of the web view it is the inner size.
    if (options_.min_width > 0 || options_.min_height > 0)
        gtk_widget_set_size_request(GTK_WIDGET(view_), options_.min_width, options_.min_height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    connect_navigation_rule(*this);
    connect_window_extras(*this);

    // The page first, so the web process works on it while the window maps; a hidden window
    // loads its page all the same.
    if (allows(options_.url)) webkit_web_view_load_uri(view_, options_.url.c_str());
    trace_start_step("window " + options_.label + " made, page requested");
    if (options_.visible) gtk_widget_show(window_);
    return {};
}

bool GtkWebWindow::allows(const std::string& url) {
    if (!options_.on_navigation) return true;
    if (!allowed_url_.empty() && url == allowed_url_) return true;
    if (!options_.on_navigation(url)) return false;
    allowed_url_ = url;
    return true;
}

void GtkWebWindow::refused_by_guard(const std::string& url) {
    guard_refused_url_ = url;
    // The guard judges with the same rule; an address allowed here all the same stays cancelled
    // (the page script may navigate again).
    (void)allows(url);
}

bool GtkWebWindow::take_guard_refusal(const std::string& failing_url) {
    if (guard_refused_url_.empty() || failing_url != guard_refused_url_) return false;
    guard_refused_url_.clear();
    return true;
}

Result<> GtkWebWindow::alive() const {
    if (!window_) return std::unexpected("the window " + options_.label + " has been destroyed");
    return {};
}

Result<> GtkWebWindow::show() {
    if (auto ok = alive(); !ok) return ok;
    gtk_widget_show(window_);
    return {};
}

Result<> GtkWebWindow::hide() {
    if (auto ok = alive(); !ok) return ok;
    gtk_widget_hide(window_);
    return {};
}

Result<> GtkWebWindow::unminimize() {
    if (auto ok = alive(); !ok) return ok;
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
}

Result<> GtkWebWindow::set_focus() {
    if (auto ok = alive(); !ok) return ok;
    // Window managers refuse focus requests without a recent time stamp; outside an input event
    // (a second start, a toast) the X server's own time stands in for one.
    guint32 time = gtk_get_current_event_time();
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (time == GDK_CURRENT_TIME && gdk_window && GDK_IS_X11_WINDOW(gdk_window))
        time = gdk_x11_get_server_time(gdk_window);
    gtk_window_present_with_time(GTK_WINDOW(window_), time);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
}

Result<std::string> GtkWebWindow::url() const {
    if (auto ok = alive(); !ok) return std::unexpected(ok.error());
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri) return std::unexpected("the window " + options_.label + " shows no page");
    return std::string(uri);
}

Result<> GtkWebWindow::navigate(const std::string& url) {
    if (auto ok = alive(); !ok) return ok;
    if (allows(url)) webkit_web_view_load_uri(view_, url.c_str());
    return {};
}

bool GtkWebWindow::is_visible() const { return window_ && gtk_widget_get_visible(window_); }

void GtkWebWindow::eval_in_page(const std::string& script) {
    if (!view_) return;
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWebWindow::destroy() {
    if (window_) gtk_widget_destroy(window_);
}

gboolean GtkWebWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkWebWindow*>(self);
    auto keep = window->shared_from_this();
    const bool veto = window->options_.on_close_requested && window->options_.on_close_requested();
    return veto ? TRUE : FALSE;  // FALSE: GTK destroys the window
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkWebWindow*>(self);
    auto keep = window->shared_from_this();
    g_signal_handlers_disconnect_by_data(window->content_.get(), window);
    window->window_ = nullptr;
    window->view_ = nullptr;
    window->backend_.window_destroyed(window);
    if (window->options_.on_destroyed) window->options_.on_destroyed();
}

void GtkWebWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                     gpointer self) {
    auto* window = static_cast<GtkWebWindow*>(self);
    if (!window->view_ || !window->options_.on_page_message) return;
    auto keep = window->shared_from_this();
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The page API sends JSON text; anything else is passed on as JSON for the core to refuse.
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    PageMessage message;
    message.window_label = window->options_.label;
    message.webview_label = window->options_.label;
    const char* uri = webkit_web_view_get_uri(window->view_);
    message.page_url = uri ? uri : "";
    message.body = text ? text : "";
    g_free(text);
    window->options_.on_page_message(std::move(message));
}

}  // namespace mvn::webshell::gtk
