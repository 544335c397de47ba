#pragma once
// shell_notify: the page's request for a native notification. The request is checked, let
// through the rate gate, and shown as a toast. The page hears null on success, including when
// the toast itself could not be shown, or one message.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "features/notifications/notify_gate.hpp"
#include "features/notifications/notify_request.hpp"
#include "features/notifications/toast.hpp"

namespace mvn::notifications {

inline constexpr std::string_view lock_unusable_message = "通知状态锁异常";
inline constexpr std::string_view too_soon_message = "通知过于频繁，本条已丢弃";

// show runs after the gate's lock has been released; whatever it does, the request succeeded.
std::expected<void, std::string> shell_notify(NotifyGate& gate, NotifyRequest request,
                                              const std::function<void(Toast)>& show);

}  // namespace mvn::notifications
