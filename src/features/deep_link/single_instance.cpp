/*
 * Claims the instance guard for the app's identifier at startup and decides from the claim whether
 * this process carries on. The first claimant stores the guard in the app's state, and later
 * hand-overs reach on_second_start through a weak reference. A process that handed its payload
 * over, or got no answer, ends instead. Both callbacks given to the guard lock a WeakApp, so once
 * the app is gone a hand-over is dropped and a descriptor watch fails with an error.
 */
#include "features/deep_link/single_instance.hpp"

#include <memory>

#include "features/deep_link/deep_link_registrar.hpp"
#include "features/main_window/main_window.hpp"
#include "os/instance_guard.hpp"
#include "util/diagnostic.hpp"

namespace mvn::deep_link {

namespace {

// Holds the guard until the process ends.
struct SingleInstance {
    std::unique_ptr<os::InstanceGuard> guard;
};

}  // namespace

void on_second_start(const webshell::App& app, const Handover& handover) {
    // The link is checked only when the registrar state exists; the window comes forward either
    // way.
    if (auto* registrar = app.try_state<DeepLinkRegistrar>()) registrar->check(app, handover.args);
    main_window::show_main_window(app);
}

webshell::Facility single_instance_facility() {
    return {"single-instance", [](webshell::App& app) -> webshell::Result<webshell::FacilityOutcome> {
                // The payload is built before the claim, so it is ready to send if another
                // instance already holds the guard.
                const std::string payload = encode_handover(handover_directory(), app.args());
                // The guard lives in the app's state: its handlers must not hold the app.
                const auto on_handover = [weak = webshell::WeakApp(app)](std::string data) {
                    // Data that arrives after the app has ended is ignored.
                    if (auto app = weak.lock()) on_second_start(*app, decode_handover(data));
                };
                const os::WatchDescriptor watch = [weak = webshell::WeakApp(app)](
                                                      int fd, std::function<void()> on_ready)
                    -> webshell::Result<std::unique_ptr<os::DescriptorWatch>> {
                    if (auto app = weak.lock()) return app->watch_descriptor(fd, std::move(on_ready));
                    return std::unexpected(std::string("the application has ended"));
                };
                auto claim = os::claim_instance_guard(app.context().identifier, payload, on_handover, watch);
                // A failed claim fails the facility with the guard's error text.
                if (!claim) return std::unexpected(claim.error());
                switch (claim->outcome) {
                    case os::GuardClaim::Outcome::handed_over: return webshell::FacilityOutcome::end_process;
                    case os::GuardClaim::Outcome::no_receiver: break;  // a second full instance
                    case os::GuardClaim::Outcome::no_answer:
                        // A second window beside a hung one would not help the user either.
                        util::write_diagnostic("正在运行的 Murmelvane 没有响应，本次启动结束：" + claim->error);
                        return webshell::FacilityOutcome::end_process;
                    case os::GuardClaim::Outcome::first:
                        // Stored as managed state, the guard lasts as long as the app does.
                        app.manage<SingleInstance>(std::move(claim->guard));
                        break;
                }
                return webshell::FacilityOutcome::ready;
            }};
}

}  // namespace mvn::deep_link
