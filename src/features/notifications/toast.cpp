/*
 * Builds the toast document and its click link, derives the toast identity from the context data,
 * and sends presenter failures to a diagnostic line. show_toast hands a toast to a presenter and
 * only logs a failure.
 */
#include "features/notifications/toast.hpp"

#include <utility>

#include "features/deep_link/deep_link.hpp"
#include "util/diagnostic.hpp"

namespace mvn::notifications {

std::string escape_xml(std::string_view text) {
    std::string out;
    // The input length is a lower bound because each escape only lengthens the text: a<b becomes
    // a&lt;b.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string toast_link(const Toast& toast) {
    if (toast.route)
        if (auto link = deep_link::route_link(*toast.route)) return *link;
    return std::string(deep_link::bare_link);
}

std::string toast_xml(const Toast& toast, ToastTemplate layout) {
    const bool generic = layout == ToastTemplate::generic;
    std::string xml = "<toast";
    // Only the generic template carries protocol activation; the link is escaped because it sits
    // inside an attribute.
    if (generic) xml += " activationType=\"protocol\" launch=\"" + escape_xml(toast_link(toast)) + "\"";
    xml += "><visual><binding template=\"";
    const std::string_view name = generic ? "ToastGeneric" : "ToastText04";
    xml += name;
    xml += "\"><text id=\"1\">";
    xml += escape_xml(toast.title);
    xml += "</text><text id=\"2\">";
    xml += escape_xml(toast.body);
    xml += "</text></binding></visual></toast>";
    return xml;
}

ToastIdentity toast_identity(const webshell::ContextData& data) {
    ToastIdentity identity{std::string(data.product_name), std::string(data.identifier), std::nullopt};
    // An empty pixel buffer means no icon, so the identity's icon stays none.
    if (!data.default_icon_rgba.empty())
        identity.icon = webshell::Image{data.default_icon_rgba, data.default_icon_width,
                                        data.default_icon_height};
    return identity;
}

void report_toast_failure(const std::string& error) {
    // Expected on Windows while the application user model ID is not registered.
    util::write_diagnostic("toast 显示失败（未注册 AUMID 时属预期）：" + error);
}

void show_toast(ToastPresenter& presenter, const Toast& toast, std::function<void()> on_activate) {
    if (auto shown = presenter.present(toast, std::move(on_activate)); !shown) {
        report_toast_failure(shown.error());
    }
}

}  // namespace mvn::notifications
