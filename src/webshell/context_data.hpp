#pragma once
// The application context as the build generates it: constant data compiled into the
// program from config/, icons/ and the agent script. Nothing here changes at run time.
#include <cstdint>
#include <span>
#include <string_view>

namespace mvn::webshell {

struct PackageInfo {
    std::string_view name;
    std::string_view version;
    std::span<const std::string_view> authors;
    std::string_view description;
    std::string_view package_name;
};

// One grant of the resolved permission table: a command key may be called from a local page, or
// from a remote page matching the URL pattern, in a window or webview matching the label globs.
struct GrantData {
    std::string_view command;
    bool local;
    std::string_view remote_pattern;  // set when not local
    std::span<const std::string_view> windows;
    std::span<const std::string_view> webviews;
};

struct AclData {
    std::span<const GrantData> grants;             // in resolution order
    std::span<const std::string_view> denied;      // command keys refused outright
    std::span<const std::string_view> commands;    // every command key the permission files define
};

struct ContextData {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::string_view service_domain;  // registrable domain of the web origin's host
    std::string_view web_origin;      // scheme://host[:port], no trailing slash
    std::string_view dev_url;
    std::string_view frontend_base;   // dev_url in the development variant, web origin root otherwise
    bool dev_build;
    bool page_api_injection;
    std::string_view plugins_json;    // the plug-in sections, one JSON object keyed by plug-in name
    PackageInfo package;
    std::span<const std::uint8_t> default_icon_rgba;  // 32x32 straight RGBA, rows from the top
    std::uint32_t default_icon_width;
    std::uint32_t default_icon_height;
    std::span<const std::uint8_t> agent_script;       // tools/claude-bridge/bridge.mjs, byte for byte
    AclData acl;                                      // resolved from config/capabilities and config/permissions
};

// Defined in the generated app_context_data.cpp.
const ContextData& context_data();

}  // namespace mvn::webshell
