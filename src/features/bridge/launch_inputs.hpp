#pragma once
// What the launch takes from the page and the main window: the session token, checked for its
// shape only, and the agent's service root, built from the page's origin.
#include <expected>
#include <string>
#include <string_view>

namespace mvn::bridge {

// 8 to 512 characters, each an ASCII letter or digit, "-", "." or "_".
bool token_well_formed(std::string_view token);

enum class AddressRefusal {
    unreadable,  // not an absolute URL at all
    not_http,    // a scheme other than http(s), or no host
};

// "scheme://host[:port]/ai" from the main window's address, the port only when it is not the
// scheme's default; path, query and fragment are left behind.
std::expected<std::string, AddressRefusal> ai_base_url(std::string_view window_url);

}  // namespace mvn::bridge
