// What a window adds to its web view beyond showing it: the start placement and where the user
// puts the window (full screen aside), the zoom and reload keys, failed and committed top-level
// loads, and the shell's own notice page standing in for the web page.
#include <gdk/gdkkeysyms.h>

#include "webshell/gtk/window_gtk.hpp"

namespace mvn::webshell::gtk {

void GtkWebWindow::report_placement() {
    if (!options_.on_placement_changed || !window_ || fullscreen_requested_ || fullscreen_shown_) return;
    if (auto now = placement()) options_.on_placement_changed(*now);
}

namespace {

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    static_cast<GtkWebWindow*>(self)->report_placement();
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto& window = *static_cast<GtkWebWindow*>(self);
    if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)
        window.fullscreen_shown((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) window.report_placement();
    return FALSE;
}

// WebKit makes the window full screen for a page element (a video, a shared screen) itself, and
// back; the shell only notes it. Returning FALSE lets it go ahead.
gboolean on_enter_fullscreen(WebKitWebView*, gpointer self) {
    static_cast<GtkWebWindow*>(self)->fullscreen_requested(true);
    return FALSE;
}

gboolean on_leave_fullscreen(WebKitWebView*, gpointer self) {
    static_cast<GtkWebWindow*>(self)->fullscreen_requested(false);
    return FALSE;
}

std::optional<ShellKey> shell_key(const GdkEventKey* event) {
    const GdkModifierType modifiers = gtk_accelerator_get_default_mod_mask();
    const guint held = event->state & modifiers;
    // Shift is allowed with Ctrl: Ctrl++ is Ctrl+Shift+= on most layouts.
    const bool ctrl = (held & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK;
    switch (event->keyval) {
    case GDK_KEY_F5:
        if (held == 0) return ShellKey::reload;
        break;
    case GDK_KEY_r:
    case GDK_KEY_R:
        if (ctrl) return ShellKey::reload;
        break;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
        if (ctrl) return ShellKey::zoom_in;
        break;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
        if (ctrl) return ShellKey::zoom_out;
        break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
        if (ctrl) return ShellKey::zoom_reset;
        break;
    default:
        break;
    }
    return std::nullopt;
}

// Before the web view: the page never sees these keys.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto& window = *static_cast<GtkWebWindow*>(self);
    const auto key = shell_key(event);
    if (!key || !window.options().on_shell_key) return FALSE;
    auto keep = window.shared_from_this();
    window.options().on_shell_key(*key);
    return TRUE;
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
    auto& window = *static_cast<GtkWebWindow*>(self);
    const guint held = event->state & gtk_accelerator_get_default_mod_mask();
    if (held != GDK_CONTROL_MASK || !window.options().on_shell_key) return FALSE;
    std::optional<ShellKey> key;
    if (event->direction == GDK_SCROLL_UP) key = ShellKey::zoom_in;
    if (event->direction == GDK_SCROLL_DOWN) key = ShellKey::zoom_out;
    if (event->direction == GDK_SCROLL_SMOOTH && event->delta_y != 0)
        key = event->delta_y < 0 ? ShellKey::zoom_in : ShellKey::zoom_out;
    if (!key) return TRUE;  // Ctrl+sideways: nothing, and not the page's either
    auto keep = window.shared_from_this();
    window.options().on_shell_key(*key);
    return TRUE;
}

std::optional<LoadFailure::Kind> failure_kind(const GError* error) {
    // Not the network's doing: cancelled loads, refused responses, downloads, unknown schemes,
    // missing files, and certificate errors (trying again would not help, and must not).
    if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
        error->domain == G_TLS_ERROR)
        return std::nullopt;
    if (error->domain == WEBKIT_NETWORK_ERROR)
        return error->code == WEBKIT_NETWORK_ERROR_TRANSPORT || error->code == WEBKIT_NETWORK_ERROR_FAILED
                   ? std::optional(LoadFailure::Kind::unreachable)
                   : std::nullopt;
    if (error->domain == G_RESOLVER_ERROR) return LoadFailure::Kind::host_not_found;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
            return std::nullopt;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return LoadFailure::Kind::network_down;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return LoadFailure::Kind::host_not_found;
        default:
            return LoadFailure::Kind::unreachable;
        }
    }
    // The HTTP stack's own errors (a connection closed before any answer, ...).
    return LoadFailure::Kind::unreachable;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer self) {
    auto& window = *static_cast<GtkWebWindow*>(self);
    if (!window.options().on_load_failed || !error || !failing_uri) return FALSE;
    auto kind = failure_kind(error);
    if (!kind) return FALSE;
    if (!g_network_monitor_get_network_available(g_network_monitor_get_default()))
        kind = LoadFailure::Kind::network_down;
    auto keep = window.shared_from_this();
    window.options().on_load_failed(LoadFailure{failing_uri, *kind, error->message ? error->message : ""});
    return TRUE;  // the shell shows its own page instead of WebKit's
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto& window = *static_cast<GtkWebWindow*>(self);
    if (event == WEBKIT_LOAD_FINISHED && window.options().on_load_finished) {
        auto keep = window.shared_from_this();
        window.options().on_load_finished();
        return;
    }
    if (event != WEBKIT_LOAD_COMMITTED || !window.options().on_load_committed) return;
    const char* uri = webkit_web_view_get_uri(view);
    auto keep = window.shared_from_this();
    window.options().on_load_committed(uri ? uri : "");
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    static_cast<GtkWebWindow*>(self)->web_process_ended(reason);
}

}  // namespace

void connect_window_extras(GtkWebWindow& window) {
    const WindowOptions& options = window.options();
    GtkWindow* gtk_window = GTK_WINDOW(window.widget());
    if (options.position)
        gtk_window_move(gtk_window, options.position->x, options.position->y);
    else
        gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    if (options.maximized) gtk_window_maximize(gtk_window);
    if (options.zoom != 1.0) webkit_web_view_set_zoom_level(window.view(), options.zoom);

    g_signal_connect(window.widget(), "configure-event", G_CALLBACK(on_configure), &window);
    g_signal_connect(window.widget(), "window-state-event", G_CALLBACK(on_window_state), &window);
    g_signal_connect(window.widget(), "key-press-event", G_CALLBACK(on_key_press), &window);
    gtk_widget_add_events(GTK_WIDGET(window.view()), GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    g_signal_connect(window.view(), "scroll-event", G_CALLBACK(on_scroll), &window);
    g_signal_connect(window.view(), "load-failed", G_CALLBACK(on_load_failed), &window);
    g_signal_connect(window.view(), "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(window.view(), "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), &window);
    g_signal_connect(window.view(), "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), &window);
    g_signal_connect(window.view(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
}

Result<WindowPlacement> GtkWebWindow::placement() const {
    if (auto ok = alive(); !ok) return std::unexpected(ok.error());
    WindowPlacement placement;
    gtk_window_get_position(GTK_WINDOW(window_), &placement.position.x, &placement.position.y);
    gtk_window_get_size(GTK_WINDOW(window_), &placement.size.width, &placement.size.height);
    placement.maximized = gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE;
    return placement;
}

Result<> GtkWebWindow::set_zoom(double level) {
    if (auto ok = alive(); !ok) return ok;
    webkit_web_view_set_zoom_level(view_, level);
    return {};
}

Result<> GtkWebWindow::reload() {
    if (auto ok = alive(); !ok) return ok;
    webkit_web_view_reload(view_);
    return {};
}

// The notice view loads only the text it is given; its retry control's navigation runs
// on_retry, and nothing else it asks for is loaded.
gboolean GtkWebWindow::on_notice_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
    auto& window = *static_cast<GtkWebWindow*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && url == "about:blank") return FALSE;
    webkit_policy_decision_ignore(decision);
    if (url == notice_retry_address && window.on_notice_retry_) {
        auto keep = window.shared_from_this();
        auto retry = window.on_notice_retry_;
        retry();
    }
    return TRUE;
}

Result<> GtkWebWindow::show_notice_page(const std::string& html, std::function<void()> on_retry) {
    if (auto ok = alive(); !ok) return ok;
    on_notice_retry_ = std::move(on_retry);
    if (!notice_view_) {
        // A view of the same web context but with a content manager of its own: no init scripts
        // (no page API, no invoke key) and no command channel.
        notice_view_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                               webkit_web_view_get_context(view_), nullptr));
        g_object_ref_sink(notice_view_);
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(notice_view_));
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        g_signal_connect(notice_view_, "decide-policy", G_CALLBACK(on_notice_policy), this);
    }
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(notice_view_), html.c_str(), "about:blank");
    if (!parked_view_) {
        // The web view leaves the window but stays alive and goes on loading behind the notice.
        parked_view_ = GTK_WIDGET(g_object_ref(view_));
        gtk_container_remove(GTK_CONTAINER(window_), parked_view_);
        gtk_container_add(GTK_CONTAINER(window_), notice_view_);
        gtk_widget_show(notice_view_);
    }
    return {};
}

Result<> GtkWebWindow::hide_notice_page() {
    if (auto ok = alive(); !ok) return ok;
    if (!parked_view_) return {};
    gtk_container_remove(GTK_CONTAINER(window_), notice_view_);
    gtk_container_add(GTK_CONTAINER(window_), parked_view_);
    g_object_unref(parked_view_);
    parked_view_ = nullptr;
    if (gtk_window_is_active(GTK_WINDOW(window_))) gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
}

// The parked web view is no child of the window: it goes with the window object.
void GtkWebWindow::release_notice() {
    if (parked_view_) {
        gtk_widget_destroy(parked_view_);
        g_object_unref(parked_view_);
        parked_view_ = nullptr;
    }
    if (notice_view_) {
        g_signal_handlers_disconnect_by_data(notice_view_, this);
        gtk_widget_destroy(notice_view_);
        g_object_unref(notice_view_);
        notice_view_ = nullptr;
    }
}

}  // namespace mvn::webshell::gtk
