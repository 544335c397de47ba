#pragma once
// The update task: once per start, in the background, check for a newer version and hand
// over to its installer. Failures are logged as one diagnostic line and otherwise ignored; the
// next start tries again.
#include <chrono>
#include <string_view>

#include "features/updater/update_host.hpp"

namespace mvn::updater {

enum class UpdateOutcome {
    updater_unavailable,  // "[shell] 更新器初始化失败：…"
    check_failed,         // "[shell] 更新检查失败（可忽略）：…"
    no_update,            // nothing logged
    install_failed,       // "[shell] 更新下载/安装失败（下次启动再试）：…"
    handed_over,          // the process ends (only returned when the host's exit returns)
    stopped,              // the shell is ending: nothing logged
    per_machine,          // installed for all users: "[shell] 自动更新已关闭（…）：<program>"
    turned_off,           // by the organisation's policy: "[shell] 自动更新已被所在组织的策略关闭：…"
};

// Starts the task on a thread of its own and returns at once; the thread is kept here, not
// left to run on its own. The configuration is the application context's.
void start_update_task(UpdateHost host);

// Asks a running task to stop before its next step and waits at most `limit` for its thread
// to end. True when no task thread runs any more (or none was started); false when it is still
// in a step (a download, say): then the process must not run its static destructors under it.
bool end_update_task(std::chrono::milliseconds limit);

// The task's steps on the calling thread, against the given plug-in settings and version.
UpdateOutcome run_update_task(const UpdateHost& host, std::string_view plugins_json, std::string_view current_version);

}  // namespace mvn::updater
