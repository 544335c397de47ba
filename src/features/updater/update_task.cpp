#include "features/updater/update_task.hpp"

#include <string>
#include <system_error>
#include <thread>

#include "features/updater/updater.hpp"
#include "util/diagnostic.hpp"
#include "webshell/context_data.hpp"

namespace mvn::updater {
namespace {

// One diagnostic line: the stage's description, then the error text.
void report(const UpdateHost& host, std::string_view stage, std::string_view error) {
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

}  // namespace

UpdateOutcome run_update_task(const UpdateHost& host, std::string_view plugins_json, std::string_view current_version) {
    // Out of memory and the like end the step under way like any of its errors.
    std::string_view stage = init_failed;
    try {
        auto settings = parse_updater_settings(plugins_json);
        auto updater = settings ? build_updater(std::move(*settings), current_version, host)
                                : std::unexpected(settings.error());
        if (!updater) {
            report(host, init_failed, updater.error());
            return UpdateOutcome::updater_unavailable;
        }
        stage = check_failed;
        const auto record = check(*updater);
        if (!record) {
            report(host, check_failed, record.error());
            return UpdateOutcome::check_failed;
        }
        if (!*record) return UpdateOutcome::no_update;

        stage = install_failed;
        const auto installed = [&]() -> std::expected<void, std::string> {
            auto package = download(*updater, **record);
            if (!package) return std::unexpected(package.error());
            if (auto verified = verify(*updater, *package, (*record)->signature); !verified) return verified;
            return install(*updater, *package);
        }();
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

void start_update_task(UpdateHost host) {
    try {
        std::thread([host] {
            if (host.wait_for_start) host.wait_for_start();
            const auto& context = webshell::context_data();
            run_update_task(host, context.plugins_json, context.version);
        }).detach();
    } catch (const std::system_error& e) {
        report(host, init_failed, e.what());
    }
}

}  // namespace mvn::updater
