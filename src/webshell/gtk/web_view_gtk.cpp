// The web view every window shows, set up for one long-lived page, and the one the backend
// prepares at the start so the web process is already running when the main window loads.
#include <filesystem>
#include <utility>

#include "webshell/engine_settings.hpp"
#include "webshell/gtk/backend_gtk.hpp"
#include "webshell/start_trace.hpp"

namespace mvn::webshell::gtk {

bool has_render_node() {
    static const bool found = [] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
            if (entry.path().filename().string().starts_with("renderD")) return true;
        return false;
    }();
    return found;
}

namespace {

// One page, one origin, kept open all day: no back-forward page cache (there is nowhere to go
// back to), no WebGL, no developer tools. Without a GPU (no DRM render node: Mesa would draw GL
// in software) WebKit's compositing buys nothing and costs memory and time: such machines get
// the non-composited path.
Ref<WebKitSettings> web_view_settings() {
    return Ref<WebKitSettings>(webkit_settings_new_with_settings(
        "enable-page-cache", FALSE, "enable-webgl", FALSE, "enable-developer-extras", FALSE,
        "hardware-acceleration-policy",
        has_render_node() && engine_settings().hardware_acceleration ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND
                                                                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
        nullptr));
}

}  // namespace

PreparedView new_web_view(WebKitWebContext* context) {
    Ref<WebKitUserContentManager> content(webkit_user_content_manager_new());
    auto settings = web_view_settings();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                              settings.get(), "user-content-manager", content.get(), nullptr));
    return {Ref<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref_sink(view))), std::move(content)};
}

void GtkBackend::prepare_web_view() {
    if (prepared_.view) return;
    prepared_ = new_web_view(web_context_.get());
    // WebKit starts a view's web process on its first use; an empty script is the lightest use.
    // The page's own load then goes to a process that is already up.
    webkit_web_view_evaluate_javascript(prepared_.view.get(), "0", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (std::exchange(gl_switch_set_, false)) g_unsetenv("GDK_GL");
    trace_start_step("web view prepared");
}

PreparedView GtkBackend::take_web_view() {
    if (!prepared_.view) return new_web_view(web_context_.get());
    return std::exchange(prepared_, {});
}

}  // namespace mvn::webshell::gtk
