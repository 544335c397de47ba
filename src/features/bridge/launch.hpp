#pragma once
// The launch of the bridge agent, the body of shell_bridge_start: check the token, return at
// once when an agent already runs, check Node.js and the main window's address, ask the user,
// write the agent's script and a fresh log into the application data directory, and start
// `node` on the script, in that directory, with the token and the service root in its
// environment. The page hears
// null when an agent runs afterwards, or one message.
//
// The launch blocks its thread through the Node.js check and the consent dialog; the agent
// slot's lock is taken only to look (bridge_running) and to store the new agent.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "features/bridge/bridge_state.hpp"
#include "os/process.hpp"

namespace mvn::bridge {

inline constexpr std::string_view consent_title = "启动订阅桥";
inline constexpr std::string_view consent_message =
    "订阅桥将在本机运行，用你已登录的 AI 订阅 CLI（Claude Code 等）为当前登录账号的工作室出算力。\n"
    "\n"
    "订阅凭据不离开本机；额度与可用性以各模型厂商政策为准。\n"
    "确定启动吗？";

// What the page hears when the launch is refused or fails.
inline constexpr std::string_view token_malformed_message = "登录凭证形状不合法";
inline constexpr std::string_view no_node_message = "本机没有 Node.js，订阅桥无法启动（各家官方 CLI 也依赖它）";
inline constexpr std::string_view no_window_address_message = "拿不到窗口地址";
inline constexpr std::string_view not_http_message = "窗口地址不是 http(s)，拒绝启动";
inline constexpr std::string_view cancelled_message = "已取消";
inline constexpr std::string_view start_failed_prefix = "桥启动失败：";  // followed by the system's reason
inline constexpr std::string_view lock_unusable_message = "桥状态锁异常";

inline constexpr std::string_view agent_script_name = "bridge.mjs";
inline constexpr std::string_view agent_log_name = "bridge.log";

// What the launch needs from the shell around it.
struct LaunchServices {
    BridgeState& state;
    std::function<bool()> node_available;
    // The main window's current address; nullopt when there is no main window or its address
    // cannot be read.
    std::function<std::optional<std::string>()> main_window_url;
    // Shows the native information dialog (OK/Cancel) and waits: true only for OK.
    std::function<bool(std::string_view title, std::string_view message)> confirm;
    std::function<std::expected<std::filesystem::path, std::string>()> app_data_dir;
    std::function<std::expected<std::unique_ptr<os::Process>, std::string>(const os::ProcessLaunch&)> start_process;
    std::span<const std::uint8_t> agent_script;  // written out byte for byte
    // Set in the agent's environment (the organisation's proxy: https_proxy, http_proxy,
    // no_proxy), which its AI tools inherit.
    std::vector<std::pair<std::string, std::string>> extra_env;
};

std::expected<void, std::string> launch_bridge(std::string_view token, const LaunchServices& services);

}  // namespace mvn::bridge
