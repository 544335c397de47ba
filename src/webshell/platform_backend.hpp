#pragma once
// The backend of the platform the program is built for: GTK + WebKitGTK on Linux
// (gtk/backend_gtk.cpp), Win32 + WebView2 on Windows.
#include <memory>
#include <string_view>

#include "webshell/backend.hpp"

namespace mvn::webshell {

// Connects to the desktop (display, session). app_identifier names the per-user web data
// directories (cookies, local storage, caches) and the program's window class. service_domain is
// the main window's (its navigation rule's): where the engine cannot tell the shell which frame
// navigates before the request is made (WebKitGTK), the rule is applied inside the engine, which
// cancels a refused top-level navigation before its request and hands it to the window's
// on_navigation; empty: the windows' on_navigation alone decides. Fails when there is no desktop
// to connect to.
Result<std::unique_ptr<Backend>> make_platform_backend(std::string_view app_identifier,
                                                       std::string_view service_domain);

}  // namespace mvn::webshell
