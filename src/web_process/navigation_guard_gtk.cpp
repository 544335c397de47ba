// The main window's navigation rule inside WebKit's web process, where a load can be stopped
// before its request leaves. The UI process is asked about navigations before they start, but
// it cannot tell the top-level document from a frame inside it, so a script navigating the page
// away would otherwise reach the foreign host before its response can be refused.
//
// WebKit's send-request carries no frame: the top-level document's request is the one for the
// address the page is loading (the page's URI becomes the provisional address when the main
// frame's load starts), or, after a redirect, the one redirected from that address. The page's
// URI keeps a refused address afterwards, so a later request for exactly that address counts as
// the page's again.
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>

#include "features/main_window/navigation_rule.hpp"
#include "webshell/gtk/navigation_guard.hpp"

namespace {

std::string service_domain;

bool is_web(const char* url) {
    return g_ascii_strncasecmp(url, "http:", 5) == 0 || g_ascii_strncasecmp(url, "https:", 6) == 0;
}

bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Ends the top-level frame's provisional load as the page's own window.stop() would. A main
// resource request merely cancelled in send-request leaves WebKit committing an empty document
// in place of the page; stopped first, the load fails as cancelled and the page stays.
void stop_provisional_load(WebKitWebPage* page) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // the main frame is in this process here
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
    if (!frame) return;
    JSCContext* js = webkit_frame_get_js_context(frame);
    if (JSCValue* result = jsc_context_evaluate(js, "window.stop()", -1)) g_object_unref(result);
    g_object_unref(js);
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected_response,
                         gpointer) {
    const char* url = webkit_uri_request_get_uri(request);
    const char* page_url = webkit_web_page_get_uri(page);
    const char* from = redirected_response ? webkit_uri_response_get_uri(redirected_response) : nullptr;
    if (!url || !is_web(url) || !(from ? same(from, page_url) : same(url, page_url))) return FALSE;
    if (mvn::main_window::judge_navigation(url, service_domain) == mvn::main_window::Verdict::allow) return FALSE;
    // The shell decides what becomes of the address (the desktop's handler, or nothing).
    WebKitUserMessage* message =
        webkit_user_message_new(mvn::webshell::gtk::navigation_refused_message, g_variant_new_string(url));
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
    stop_provisional_load(page);
    return TRUE;  // and the request is never sent
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
    // Without the shell's data there is no rule to apply: stay out of the way.
    auto* data = const_cast<GVariant*>(user_data);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) return;
    service_domain = g_variant_get_string(data, nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
