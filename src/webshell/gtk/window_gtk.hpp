#pragma once
// A top-level GtkWindow holding one WebKitWebView.
#include <memory>
#include <string>

#include "webshell/gtk/backend_gtk.hpp"
#include "webshell/process_failure_limit.hpp"

namespace mvn::webshell::gtk {

class GtkWebWindow final : public Window, public std::enable_shared_from_this<GtkWebWindow> {
public:
    GtkWebWindow(GtkBackend& backend, WindowOptions options);
    ~GtkWebWindow() override;

    const std::string& label() const override { return options_.label; }
    Result<> show() override;
    Result<> hide() override;
    Result<> unminimize() override;
    Result<> set_focus() override;
    Result<std::string> url() const override;
    Result<> navigate(const std::string& url) override;
    bool is_visible() const override;
    void eval_in_page(const std::string& script) override;
    void destroy() override;

    Result<WindowInfo> info() const override;
    Result<WindowPlacement> placement() const override;
    // Tells on_placement_changed where the window is now, unless a page element has the screen
    // (window_extras_gtk.cpp): from WebKit's request until the desktop says the window is no
    // longer full screen the window's moves are not the user's, so the placement before stands.
    void report_placement();
    void fullscreen_requested(bool on) { fullscreen_requested_ = on; }  // WebKit's enter/leave-fullscreen
    void fullscreen_shown(bool on) { fullscreen_shown_ = on; }          // the desktop's window state
    Result<> set_zoom(double level) override;
    Result<> reload() override;
    Result<> show_notice_page(const std::string& html, std::function<void()> on_retry) override;
    Result<> hide_notice_page() override;

    // Builds the widgets and starts the first load; called once, right after construction.
    Result<> build();

    WebKitWebView* view() const { return view_; }
    GtkWidget* widget() const { return window_; }
    const WindowOptions& options() const { return options_; }

    // The navigation rule's verdict for a top-level navigation (true: allow). Asks
    // on_navigation; an address it already allowed is not asked again, so the hook sees each
    // navigation about once however many of WebKit's stages report it.
    bool allows(const std::string& url);
    // The web process's guard cancelled the top-level navigation to url before its request:
    // the rule is asked here (it hands the address on), and the cancelled load's failure is
    // then taken by take_guard_refusal, once.
    void refused_by_guard(const std::string& url);
    bool take_guard_refusal(const std::string& failing_url);
    // WebKit's web-process-terminated: the page is loaded again, or the crash notice shows.
    void web_process_ended(WebKitWebProcessTerminationReason reason);

private:
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);

    Result<> alive() const;

    GtkBackend& backend_;
    WindowOptions options_;
    GtkWidget* window_ = nullptr;  // null once destroyed
    WebKitWebView* view_ = nullptr;
    Ref<WebKitUserContentManager> content_;
    std::string allowed_url_;
    std::string guard_refused_url_;
    // The notice page's own view once made (a reference of ours), what its retry control runs,
    // and the web view while the notice stands in its place (a reference of ours too).
    GtkWidget* notice_view_ = nullptr;
    std::function<void()> on_notice_retry_;
    GtkWidget* parked_view_ = nullptr;
    void release_notice();
    bool fullscreen_requested_ = false;
    bool fullscreen_shown_ = false;
    ProcessFailureLimit process_failures_;
    static gboolean on_notice_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    friend void connect_window_extras(GtkWebWindow& window);
};

// decide-policy and load-failed of a window's web view (navigation_gtk.cpp).
void connect_navigation_rule(GtkWebWindow& window);

// Placement, zoom and reload keys, load failures and commits (window_extras_gtk.cpp): the
// options' start placement and zoom, then the signals; before the window is first shown.
void connect_window_extras(GtkWebWindow& window);

}  // namespace mvn::webshell::gtk
