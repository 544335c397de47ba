// Windows toasts go through WinRT's ToastNotificationManager with the document of toast_xml();
// until that presenter is written, every toast fails the way an unregistered application user
// model ID makes it fail: logged, and the page still gets null.
#include <memory>

#include "features/notifications/toast.hpp"

namespace mvn::notifications {

namespace {

class UnavailablePresenter final : public ToastPresenter {
public:
    webshell::Result<> present(const Toast&, std::function<void()>) override {
        return std::unexpected("WinRT toasts are not part of this build");
    }
};

}  // namespace

std::unique_ptr<ToastPresenter> make_desktop_toast_presenter(ToastIdentity) {
    return std::make_unique<UnavailablePresenter>();
}

}  // namespace mvn::notifications
