/*
 * Runs the update once per process in the background and turns every failure into one diagnostic
 * line and an UpdateOutcome. run_update_task takes the steps in a fixed order: policy, install
 * scope, settings, building the updater, check, download, verify, install. start_update_task and
 * end_update_task share one process-lived TaskThread. The thread reaches its stop flag through a
 * wrapped stopping hook, and a mutex-guarded running flag with a condition variable lets
 * end_update_task wait a bounded time before it joins.
 */
#include "features/updater/update_task.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "features/updater/install_scope.hpp"
#include "features/updater/path_text.hpp"
#include "features/updater/updater.hpp"
#include "util/diagnostic.hpp"
#include "webshell/context_data.hpp"

namespace mvn::updater {
namespace {

// One diagnostic line: the stage's description, then the error text.
void report(const UpdateHost& host, std::string_view stage, std::string_view error) {
    // The stage constant is prefixed directly, with no separator added here; a host hook gets the
    // line through util::diagnostic_line, while the fallback writes the raw text.
    std::string text(stage);
    text += error;
    if (host.diagnostic)
        host.diagnostic(util::diagnostic_line(text));
    else
        util::write_diagnostic(text);
}

constexpr std::string_view init_failed = "更新器初始化失败：";
constexpr std::string_view check_failed = "更新检查失败（可忽略）：";
constexpr std::string_view install_failed = "更新下载/安装失败（下次启动再试）：";
constexpr std::string_view turned_off = "自动更新已被所在组织的策略关闭：";
constexpr std::string_view per_machine = "自动更新已关闭（本机所有用户的安装，版本由管理员更新）：";

// The program's path when it is installed for all users of the machine.
std::optional<std::filesystem::path> per_machine_program(const UpdateHost& host) {
    // Without a path hook, or when the path fails, the scope cannot be judged, so the task goes on
    // and build_updater reports the missing path.
    if (!host.executable_path) return std::nullopt;
    const auto exe = host.executable_path();
    if (!exe) return std::nullopt;  // building the updater reports it
    // A host-supplied folder list replaces the system's, so the per-machine test runs against
    // folders the host chooses.
    const auto roots = host.program_files ? host.program_files() : program_files_folders();
    if (!inside_any_folder(*exe, roots)) return std::nullopt;
    return *exe;
}

}  // namespace

// `stage` follows the step under way, init_failed to check_failed to install_failed, so the catch
// below maps an exception to that step's own message and outcome.
UpdateOutcome run_update_task(const UpdateHost& host, std::string_view plugins_json, std::string_view current_version) {
    // Out of memory and the like end the step under way like any of its errors.
    std::string_view stage = init_failed;
    try {
        // The policy test comes before everything else, so a shell turned off by policy logs only
        // the policy line, even when it is also per-machine.
        if (host.turned_off_by_policy) {
            report(host, turned_off, "DisableAutoUpdate");
            return UpdateOutcome::turned_off;
        }
        if (const auto program = per_machine_program(host)) {
            report(host, per_machine, path_text(*program));
            return UpdateOutcome::per_machine;
        }
        auto settings = parse_updater_settings(plugins_json);
        // A policy mirror replaces every configured endpoint with its one URL; it applies only to
        // settings that parsed, so a settings error is still reported as such.
        if (settings && host.policy_manifest_url) settings->endpoints = {*host.policy_manifest_url};
        // A settings error is passed on as the updater's error, so both kinds end with the same
        // init_failed line and updater_unavailable.
        auto updater = settings ? build_updater(std::move(*settings), current_version, host)
                                : std::unexpected(settings.error());
        if (!updater) {
            report(host, init_failed, updater.error());
            return UpdateOutcome::updater_unavailable;
        }
        stage = check_failed;
        // Tested before the network request; a stop raised during the check is only seen when the
        // install step begins.
        if (host.stopping && host.stopping()) return UpdateOutcome::stopped;
        const auto record = check(*updater);
        if (!record) {
            report(host, check_failed, record.error());
            return UpdateOutcome::check_failed;
        }
        // An empty optional means no newer version or a 204 answer: nothing is logged.
        if (!*record) return UpdateOutcome::no_update;

        stage = install_failed;
        const auto installed = [&]() -> std::expected<void, std::string> {
            // Each stop test inside returns success without the remaining steps, so a stop between
            // download and install skips installing; the test after the lambda turns that success
            // into stopped.
            if (host.stopping && host.stopping()) return {};
            auto package = download(*updater, **record);
            if (!package) return std::unexpected(package.error());
            // Verification sits between download and install, so a package whose signature fails
            // never reaches install.
            if (auto verified = verify(*updater, *package, (*record)->signature); !verified) return verified;
            if (host.stopping && host.stopping()) return {};
            return install(*updater, *package);
        }();
        // install returns success only when the host's exit hook returns, so a success with
        // stopping set is read as a stop rather than a hand-over.
        if (installed && host.stopping && host.stopping()) return UpdateOutcome::stopped;
        if (!installed) {
            report(host, install_failed, installed.error());
            return UpdateOutcome::install_failed;
        }
        return UpdateOutcome::handed_over;
    } catch (const std::exception& e) {
        report(host, stage, e.what());
        return stage == init_failed    ? UpdateOutcome::updater_unavailable
               : stage == check_failed ? UpdateOutcome::check_failed
                                       : UpdateOutcome::install_failed;
    }
}

namespace {

// The task's thread, owned here for the process's life (never destroyed: a static destructor
// must not meet a thread that still runs).
struct TaskThread {
    // Guards `running` and `thread`; `stop` is atomic because the task thread reads it through
    // host.stopping without this lock.
    std::mutex mutex;
    std::condition_variable ended_signal;
    std::thread thread;
    // Cleared by the task thread itself under the mutex just before it returns, which is what
    // end_update_task waits for.
    bool running = false;
    std::atomic<bool> stop{false};
};

TaskThread& task_thread() {
    static auto* owned = new TaskThread;
    return *owned;
}

}  // namespace

void start_update_task(UpdateHost host) {
    auto& owner = task_thread();
    std::lock_guard lock(owner.mutex);
    // Both tests are needed: after the task finishes, `running` is false, but the thread stays
    // joinable until end_update_task joins it, so a second start is still refused.
    if (owner.running || owner.thread.joinable()) return;  // once per process
    // The wrap makes end_update_task's flag visible to every stopping test in the task, alongside
    // the host's own hook; `owner` outlives the thread because it is never destroyed.
    host.stopping = [&owner, own = std::move(host.stopping)] { return owner.stop.load() || (own && own()); };
    try {
        owner.thread = std::thread([&owner, host] {
            if (host.wait_for_start) host.wait_for_start();
            // A stop raised during the start wait skips the task entirely.
            if (!host.stopping()) {
                const auto& context = webshell::context_data();
                run_update_task(host, context.plugins_json, context.version);
            }
            // Clearing `running` under the lock before notifying keeps end_update_task from
            // missing the wake-up between its predicate test and its wait.
            std::lock_guard lock(owner.mutex);
            owner.running = false;
            owner.ended_signal.notify_all();
        });
        // Set only once the thread exists; when std::thread throws, `running` stays false and a
        // later start may try again.
        owner.running = true;
    } catch (const std::system_error& e) {
        report(host, init_failed, e.what());
    }
}

bool end_update_task(std::chrono::milliseconds limit) {
    auto& owner = task_thread();
    // Raised before waiting so the task sees it at its next stopping test; with no task started,
    // `running` is false and the wait returns true at once.
    owner.stop = true;
    std::unique_lock lock(owner.mutex);
    if (!owner.ended_signal.wait_for(lock, limit, [&] { return !owner.running; })) return false;
    // Joined only after `running` went false, so the join waits at most for the thread's final
    // unlock and return.
    if (owner.thread.joinable()) owner.thread.join();
    return true;
}

}  // namespace mvn::updater
