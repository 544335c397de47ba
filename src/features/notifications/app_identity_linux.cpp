// Desktop notification servers take the application's name from each notification and its
// desktop entry from the "desktop-entry" hint (toast_linux.cpp): there is nothing to register.
#include "features/notifications/app_identity.hpp"

namespace mvn::notifications {

std::expected<void, std::string> register_app_identity(const ToastIdentity&) { return {}; }

}  // namespace mvn::notifications
