#pragma once
// Downloads from the main window: only from the service's own hosts (or loopback), into the
// user's download folder under the suggested name, never overwriting, written under a partial
// name and renamed when complete; a notification says when one is done, and a click on it
// opens the folder. Everything refused or failed is a "[shell] " line.
#include <memory>
#include <string>

#include "webshell/app.hpp"

namespace mvn::downloads {

// The host the download comes from is the service's (a blob: address counts by the origin it
// names); data: and other host-less addresses are not.
bool download_allowed(std::string_view url, std::string_view service_domain);

// Fills the window's download hook.
void attach_downloads(const webshell::App& app, webshell::WindowOptions& options);

}  // namespace mvn::downloads
