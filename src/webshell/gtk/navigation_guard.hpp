#pragma once
// What the shell and its navigation guard in WebKit's web process agree on. The guard is a web
// process extension (src/web_process/navigation_guard_gtk.cpp) that WebKit loads from a folder
// beside the shell's executable; it gets the service domain as its start-up data (a GVariant
// string) and refuses top-level navigations the main window's rule refuses before their request
// is made, reporting each to the web view as a user message carrying the address.
namespace mvn::webshell::gtk {

// The folder beside the executable WebKit loads the guard from.
inline constexpr const char* navigation_guard_folder = "web-extensions";

// The guard refused a top-level navigation; the parameter is the address (a GVariant string).
inline constexpr const char* navigation_refused_message = "mvn-navigation-refused";

}  // namespace mvn::webshell::gtk
