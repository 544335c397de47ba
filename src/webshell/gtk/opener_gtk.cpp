// The URL opener: the desktop's default handler for the address's scheme (the user's browser
// for web addresses), as GIO resolves it from the XDG MIME associations.
#include "webshell/gtk/backend_gtk.hpp"

namespace mvn::webshell::gtk {

Result<> GtkBackend::open_url(const std::string& url) {
    GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gdk_display_get_default());
    GError* error = nullptr;
    const gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), G_APP_LAUNCH_CONTEXT(launch), &error);
    g_object_unref(launch);
    if (ok) return {};
    std::string text = error ? error->message : "no application opens " + url;
    g_clear_error(&error);
    return std::unexpected(text);
}

}  // namespace mvn::webshell::gtk
