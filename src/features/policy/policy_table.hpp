#pragma once
// The policies an organisation can set, one row each. This table is the only list: reading
// (registry and policies.json), the tray, the page commands, the Group Policy templates' test
// and the README's table all follow it.
#include <array>
#include <string_view>

namespace mvn::policy {

enum class PolicyId {
    disable_auto_update,
    update_manifest_url,
    disable_bridge,
    launch_at_login,
    close_to_tray,
    disable_hardware_acceleration,
    proxy_server,
    proxy_bypass_list,
};

// flag: REG_DWORD 0 or 1 / a JSON boolean. text: REG_SZ / a JSON string.
enum class PolicyType { flag, text };

struct PolicyEntry {
    PolicyId id;
    std::string_view value_name;  // the registry value under SOFTWARE\Policies\Murmelvane, and the template's name
    PolicyType type;
    std::string_view json_key;    // the member of /etc/murmelvane/policies.json
    std::string_view effect;
};

// Where the policies live: under HKEY_LOCAL_MACHINE first, then HKEY_CURRENT_USER.
inline constexpr std::string_view policy_key = "SOFTWARE\\Policies\\Murmelvane";

inline constexpr std::array policy_table{
    PolicyEntry{PolicyId::disable_auto_update, "DisableAutoUpdate", PolicyType::flag, "disableAutoUpdate",
                "1/true: the shell never checks for updates."},
    PolicyEntry{PolicyId::update_manifest_url, "UpdateManifestUrl", PolicyType::text, "updateManifestUrl",
                "The update manifest is asked for here instead of the built-in address (https only); the "
                "packages must still carry the built-in key's signature."},
    PolicyEntry{PolicyId::disable_bridge, "DisableBridge", PolicyType::flag, "disableBridge",
                "1/true: the subscription bridge is off; its start command is refused and the agent never starts."},
    PolicyEntry{PolicyId::launch_at_login, "LaunchAtLogin", PolicyType::flag, "launchAtLogin",
                "1/true forces launch at login on, 0/false off; the login item is written or removed at start."},
    PolicyEntry{PolicyId::close_to_tray, "CloseToTray", PolicyType::flag, "closeToTray",
                "1/true forces closing the window to keep the shell in the tray, 0/false makes closing quit."},
    PolicyEntry{PolicyId::disable_hardware_acceleration, "DisableHardwareAcceleration", PolicyType::flag,
                "disableHardwareAcceleration", "1/true: the web view draws without the graphics processor."},
    PolicyEntry{PolicyId::proxy_server, "ProxyServer", PolicyType::text, "proxyServer",
                "The proxy (host:port or http://host:port) for the web view, the update check and the bridge agent."},
    PolicyEntry{PolicyId::proxy_bypass_list, "ProxyBypassList", PolicyType::text, "proxyBypassList",
                "Hosts reached without the proxy, separated by ';' or ','."},
};

const PolicyEntry& policy_entry(PolicyId id);

}  // namespace mvn::policy
