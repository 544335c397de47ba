#include "features/bridge/launch.hpp"

#include <system_error>
#include <utility>

#include "features/bridge/launch_inputs.hpp"
#include "os/system_error.hpp"
#include "util/replace_file.hpp"

namespace mvn::bridge {

namespace {

std::string utf8_path(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// Kills an agent the shell will not hold, so that none runs unaccounted for.
void end_agent(os::Process& agent) {
    (void)agent.terminate();
    (void)agent.wait();
}

// Node.js, the window's address and the user's yes, in that order; the agent's service root.
std::expected<std::string, std::string> check_launch(const LaunchServices& services) {
    if (!services.node_available()) return std::unexpected(std::string(no_node_message));

    const auto window_url = services.main_window_url();
    if (!window_url) return std::unexpected(std::string(no_window_address_message));
    auto ai_base = ai_base_url(*window_url);
    if (!ai_base && ai_base.error() == AddressRefusal::unreadable)
        return std::unexpected(std::string(no_window_address_message));
    if (!ai_base) return std::unexpected(std::string(not_http_message));

    // Nothing has touched the disk before the user says yes.
    if (!services.confirm(consent_title, consent_message)) return std::unexpected(std::string(cancelled_message));
    return std::move(*ai_base);
}

// The agent's script and a fresh log, open twice for its two output streams.
struct AgentFiles {
    std::filesystem::path dir;
    std::filesystem::path script_path;
    std::unique_ptr<os::FileHandle> log;
    std::unique_ptr<os::FileHandle> log_for_stderr;
};

std::expected<AgentFiles, std::string> write_agent_files(const LaunchServices& services) {
    const auto dir = services.app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) return std::unexpected(os::system_error_text(ec.value()));

    AgentFiles files;
    files.dir = *dir;
    files.script_path = *dir / agent_script_name;
    // Replaced whole: a save that fails (a full disk) leaves the previous script as it was.
    const std::string_view script(reinterpret_cast<const char*>(services.agent_script.data()),
                                  services.agent_script.size());
    auto written = util::replace_file(files.script_path, script);
    services.state.script_trouble.report(written);
    if (!written) return std::unexpected(written.error());

    auto log = os::create_truncate(*dir / agent_log_name);
    if (!log) return std::unexpected(log.error());
    // One open file behind both streams: one position, so their lines interleave in order.
    auto log_for_stderr = (*log)->duplicate();
    if (!log_for_stderr) return std::unexpected(log_for_stderr.error());
    files.log = std::move(*log);
    files.log_for_stderr = std::move(*log_for_stderr);
    return files;
}

std::expected<AgentSlot, std::string> start_agent(std::string_view token, const std::string& ai_base,
                                                  AgentFiles files, const LaunchServices& services) {
    os::ProcessLaunch agent_launch;
    agent_launch.program = "node";
    agent_launch.args = {utf8_path(files.script_path)};
    agent_launch.env_additions = services.extra_env;
    agent_launch.env_additions.insert(agent_launch.env_additions.end(),
                                      {{"MVN_TOKEN", std::string(token)}, {"MVN_AI_BASE", ai_base}});
    agent_launch.stdin_stream = os::NullStream{};
    agent_launch.stdout_stream = files.log.get();
    agent_launch.stderr_stream = files.log_for_stderr.get();
    // Not the folder the shell happened to start in (System32 at sign-in, a download folder for
    // a link), where a planted tool could wait for the agent's relative lookups.
    agent_launch.working_dir = files.dir;
    // Stopping the agent ends everything it started too: the AI tools spend the user's subscription.
    agent_launch.own_tree = true;
    auto started = services.start_process(agent_launch);
    // Only the agent keeps the log open.
    files.log.reset();
    files.log_for_stderr.reset();
    if (!started) return std::unexpected(std::string(start_failed_prefix) + started.error());
    return std::move(*started);
}

std::expected<void, std::string> hold_agent(BridgeState& state, AgentSlot agent) {
    AgentSlot displaced;
    const auto stored = state.agent.with([&](AgentSlot& slot) { displaced = std::exchange(slot, std::move(agent)); });
    if (!stored) {
        end_agent(*agent);
        return std::unexpected(std::string(lock_unusable_message));
    }
    // The slot held an agent only if another launch ran while this one waited for the user;
    // the newest launch wins, and the one it displaces must not run on unheld.
    if (displaced) end_agent(*displaced);
    return {};
}

}  // namespace

std::expected<void, std::string> launch_bridge(std::string_view token, const LaunchServices& services) {
    if (!token_well_formed(token)) return std::unexpected(std::string(token_malformed_message));

    // An agent already runs: it keeps the token and address it was started with.
    if (bridge_running(services.state)) return {};

    const auto ai_base = check_launch(services);
    if (!ai_base) return std::unexpected(ai_base.error());
    auto files = write_agent_files(services);
    if (!files) return std::unexpected(files.error());
    auto agent = start_agent(token, *ai_base, std::move(*files), services);
    if (!agent) return std::unexpected(agent.error());
    return hold_agent(services.state, std::move(*agent));
}

}  // namespace mvn::bridge
