#pragma once
// The deep-link registrar facility and the shell's link listener. The registrar knows the
// configured schemes, registers the program as their handler at every start, recognises a link
// among a start's arguments, keeps it as the current link and sends it out as the link event.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "webshell/app.hpp"

namespace mvn::deep_link {

class DeepLinkRegistrar {
public:
    explicit DeepLinkRegistrar(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

    const std::vector<std::string>& schemes() const { return schemes_; }
    // The link check: a link among the arguments becomes the current link and goes to every
    // listener of the link event. Main thread.
    void check(const webshell::App& app, const std::vector<std::string>& args);
    std::optional<std::string> current_link() const;

private:
    const std::vector<std::string> schemes_;
    mutable std::mutex mutex_;
    std::optional<std::string> current_;
};

// Registers the registrar (schemes from the "deep-link" plug-in section) and checks this start's
// own arguments: before set-up nobody listens, so a link here only becomes the current link.
webshell::Facility deep_link_registrar_facility();

// Set-up: makes the program the handler of every configured scheme; a failure fails set-up.
webshell::Result<> register_url_protocol(webshell::App& app);

// Set-up: every link event (a second start's link, or one the page emits) whose link has a route
// opens that route in the main window.
webshell::Result<> subscribe_deep_links(webshell::App& app);

}  // namespace mvn::deep_link
