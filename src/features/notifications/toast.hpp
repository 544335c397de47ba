#pragma once
// A toast: what the desktop shows for an accepted notification, and what a click on it opens.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/backend.hpp"
#include "webshell/context_data.hpp"

namespace mvn::notifications {

struct Toast {
    std::string title;                 // first line, shown literally
    std::string body;                  // second line, shown literally
    std::optional<std::string> route;  // object reference that a click opens
};

// The Windows toast document: one binding with the title and the body as its two text elements,
// both escaped so they show literally. No audio, duration or scenario: the system's defaults
// apply. A click launches the toast's link (protocol activation), the same link a deep link
// uses for the route, or the bare link that only brings the shell up: so a toast clicked in the
// notification centre after the shell has ended starts it with the link as its current link (the
// page reads it; a start with a link opens the start page, as any link does), and one clicked
// while it runs reaches it through the single-instance hand-over and opens the route. The legacy template (Windows 8)
// has no protocol activation: a click there is its activation handler's alone.
enum class ToastTemplate {
    generic,      // "ToastGeneric", Windows 10 and later
    legacy_text,  // "ToastText04", earlier versions
};
std::string toast_xml(const Toast& toast, ToastTemplate layout = ToastTemplate::generic);

// The link a click on the toast launches: the route's deep link, or the bare link when the toast
// has no route or one the deep-link rules refuse.
std::string toast_link(const Toast& toast);

// The five characters that XML reserves (& < > " '), replaced by their entities.
std::string escape_xml(std::string_view text);

// The desktop's notification service. present() hands one toast over, or fails with the
// service's error text; on_activate runs when the user clicks the toast, on any thread, as long
// as the desktop keeps the toast.
class ToastPresenter {
public:
    virtual ~ToastPresenter() = default;
    virtual webshell::Result<> present(const Toast& toast, std::function<void()> on_activate) = 0;
};

// Who the toasts come from, as the desktop shows it.
struct ToastIdentity {
    std::string app_name;  // the product name
    std::string app_id;    // the application identifier (Windows: the application user model ID)
    std::optional<webshell::Image> icon;  // must outlive the presenter
};

// The application's identity: product name, identifier and default window icon.
ToastIdentity toast_identity(const webshell::ContextData& data);

// The presenter of this platform (toast_<platform>.cpp).
std::unique_ptr<ToastPresenter> make_desktop_toast_presenter(ToastIdentity identity);

// The failure line on standard error, for a toast that could not be built or shown, including
// a failure the desktop reports later.
void report_toast_failure(const std::string& error);

// Hands the toast over, then waits 10 ms. A toast that cannot be shown is logged on standard
// error and otherwise ignored: the caller never learns of it.
void show_toast(ToastPresenter& presenter, const Toast& toast, std::function<void()> on_activate);

}  // namespace mvn::notifications
