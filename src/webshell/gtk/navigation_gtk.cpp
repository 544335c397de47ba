// The navigation hook on WebKitGTK.
//
// WebKit asks its navigation policy for the top-level frame and for every frame inside the page
// alike, and does not say which one navigates. The rule applies to the top-level frame only
// (frames inside the page load what the page puts there), so it is asked where the frame is
// known or the navigation can only be the user's:
//   - a clicked link or a submitted form: asked before anything is requested;
//   - an address WebKit cannot load itself (mailto:, tel:, file:, any other scheme): asked
//     before anything happens, whichever frame it is for;
//   - anything else (scripts, redirects): the navigation guard in the web process
//     (navigation_guard.hpp) knows the top-level document's request and cancels it before it is
//     sent, then reports the address here; the page stays as it was.
// Should a navigation get past the guard, the top-level document is asked when its response
// arrives, before it replaces the page, and a load that fails earlier is asked before WebKit
// would show its error page.
// A request for a new window never opens one: it goes to on_new_window.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "webshell/gtk/navigation_guard.hpp"
#include "webshell/gtk/window_gtk.hpp"

namespace mvn::webshell::gtk {

namespace {

std::string scheme_of(std::string_view url) {
    const auto colon = url.find(':');
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

bool is_web(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Schemes whose documents WebKit makes itself, from the page's own data.
bool is_page_made(const std::string& scheme) {
    return scheme == "about" || scheme == "data" || scheme == "blob";
}

gboolean decide(WebKitPolicyDecision* decision, bool allow) {
    if (allow)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer self) {
    auto& window = *static_cast<GtkWebWindow*>(self);
    auto keep = window.shared_from_this();

    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const std::string url =
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (!is_web(scheme_of(url))) return FALSE;
        if (window.allows(url)) return FALSE;  // WebKit's default: show it, or download it
        return decide(decision, false);
    }

    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        if (window.options().on_new_window) window.options().on_new_window(url);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;

    const std::string scheme = scheme_of(url);
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    if (kind == WEBKIT_NAVIGATION_TYPE_RELOAD || is_page_made(scheme)) return FALSE;
    const bool by_user = kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                         kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                         kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
    if (by_user || !is_web(scheme)) return decide(decision, window.allows(url));
    return FALSE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer self) {
    auto& window = *static_cast<GtkWebWindow*>(self);
    auto keep = window.shared_from_this();
    // The guard's cancel: already reported, and no page of any kind replaces ours.
    if (failing_uri && window.take_guard_refusal(failing_uri)) return TRUE;
    // Cancelled loads and refused responses show nothing anyway.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    // A refused address keeps the page as it was instead of WebKit's error page.
    return (failing_uri && !window.allows(failing_uri)) ? TRUE : FALSE;
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    if (g_strcmp0(webkit_user_message_get_name(message), navigation_refused_message) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
    auto& window = *static_cast<GtkWebWindow*>(self);
    auto keep = window.shared_from_this();
    window.refused_by_guard(g_variant_get_string(parameters, nullptr));
    return TRUE;
}

}  // namespace

void connect_navigation_rule(GtkWebWindow& window) {
    g_signal_connect(window.view(), "decide-policy", G_CALLBACK(on_decide_policy), &window);
    g_signal_connect(window.view(), "load-failed", G_CALLBACK(on_load_failed), &window);
    g_signal_connect(window.view(), "user-message-received", G_CALLBACK(on_user_message), &window);
}

}  // namespace mvn::webshell::gtk
