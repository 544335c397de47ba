/*
 * Runs a page notification through validation, then the rate gate, then the show callback, and
 * maps each failure to one text message.
 */
#include "features/notifications/shell_notify.hpp"

#include <utility>

namespace mvn::notifications {

std::expected<void, std::string> shell_notify(NotifyGate& gate, NotifyRequest request,
                                              const std::function<void(Toast)>& show) {
    // Validation runs before admit, so a malformed request never stamps the gate or uses up the
    // one-second window.
    if (auto checked = check_request(request); !checked)
        return std::unexpected(std::string(checked.error()));

    if (auto admitted = gate.admit(); !admitted) {
        switch (admitted.error()) {
            case NotifyGate::Refusal::lock_unusable:
                return std::unexpected(std::string(lock_unusable_message));
            case NotifyGate::Refusal::too_soon:
                return std::unexpected(std::string(too_soon_message));
        }
    }

    show(Toast{std::move(request.title), std::move(request.body), std::move(request.canonical)});
    return {};
}

}  // namespace mvn::notifications
