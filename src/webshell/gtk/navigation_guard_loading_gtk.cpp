// The web processes get the navigation guard: WebKit loads it from the folder beside the
// executable, with the service domain as its start-up data.
#include <filesystem>
#include <string>
#include <utility>

#include "os/executable_path.hpp"
#include "util/diagnostic.hpp"
#include "webshell/gtk/backend_gtk.hpp"
#include "webshell/gtk/navigation_guard.hpp"

namespace mvn::webshell::gtk {

namespace {

// Emitted as each web process starts (the prepared one at the loop's start, and any a
// cross-site navigation starts later).
void on_initialize_web_extensions(WebKitWebContext* context, gpointer data) {
    const auto& service_domain = *static_cast<const std::string*>(data);
    const auto exe = os::executable_path();
    const std::filesystem::path folder = exe ? exe->parent_path() / navigation_guard_folder : std::filesystem::path();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        // The UI process still refuses such navigations, once their response arrives.
        static bool reported = false;
        if (!std::exchange(reported, true))
            util::write_diagnostic("导航守卫缺失（" + folder.string() + "），顶层导航只在响应到达时判定");
        return;
    }
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   g_variant_new_string(service_domain.c_str()));
}

}  // namespace

void load_navigation_guard(WebKitWebContext* context, std::string_view service_domain) {
    if (service_domain.empty()) return;
    g_signal_connect_data(context, "initialize-web-extensions", G_CALLBACK(on_initialize_web_extensions),
                          new std::string(service_domain),
                          [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags{});
}

}  // namespace mvn::webshell::gtk
