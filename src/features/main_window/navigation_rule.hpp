#pragma once
// What the main window does with an address: the navigation rule keeps the window on the
// service's own hosts; every other address is cancelled, and handed to the desktop's default
// handler only when it is a web, mail or phone address.
#include <string>
#include <string_view>

namespace mvn::main_window {

// A host of the service (the domain itself or any subdomain of it), or the loopback names
// "127.0.0.1" and "localhost". The host as the URL parser gives it, compared as it stands.
bool is_trusted_host(std::string_view host, std::string_view service_domain);

// The addresses the desktop may open for us: http and https addresses with a host, mailto and
// tel. Anything else (file:, smb:, javascript:, an application's own scheme) could start a
// program from a link in a chat message.
bool may_open_outside(std::string_view url);

enum class Verdict {
    allow,         // load it in the window
    open_outside,  // cancel, and hand the address to the default handler
    cancel,        // cancel, and open nothing
};

// For a navigation of the main window's top-level page to url.
Verdict judge_navigation(std::string_view url, std::string_view service_domain);

// For a link or script asking for url in a new window: never a second window.
Verdict judge_new_window(std::string_view url);

}  // namespace mvn::main_window
