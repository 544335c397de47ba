// Toasts through the desktop's notification server (org.freedesktop.Notifications), by libnotify.
#include <libnotify/notify.h>

#include <memory>
#include <string>
#include <utility>

#include "features/notifications/toast.hpp"

namespace mvn::notifications {

namespace {

// Boxes the click callback on the heap so it can travel through libnotify's gpointer user data;
// free_activation deletes it when libnotify drops the action.
struct Activation {
    std::function<void()> run;
};

void on_default_action(NotifyNotification*, char*, gpointer data) {
    static_cast<Activation*>(data)->run();
}

void free_activation(gpointer data) { delete static_cast<Activation*>(data); }

// The notification object carries the click handler, so it lives until the server closes the
// notification; dismissing it releases the handler and nothing else.
void on_closed(NotifyNotification* notification, gpointer) { g_object_unref(notification); }

// Servers that announce "body-markup" read the body as markup: escape it there, so the user
// sees the text exactly as the page sent it. The summary is never markup.
bool server_reads_body_markup() {
    // The capability list is fetched anew on each call, and its strings and links are freed before
    // returning.
    GList* caps = notify_get_server_caps();
    bool markup = false;
    for (GList* c = caps; c; c = c->next)
        if (std::string_view(static_cast<const char*>(c->data)) == "body-markup") markup = true;
    g_list_free_full(caps, g_free);
    return markup;
}

std::string escape_markup(const std::string& text) {
    // g_markup_escape_text returns a newly allocated string, so it is copied into the std::string
    // and then freed.
    char* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(escaped);
    g_free(escaped);
    return out;
}

class LibnotifyPresenter final : public ToastPresenter {
public:
    explicit LibnotifyPresenter(ToastIdentity identity) : identity_(std::move(identity)) {}

    webshell::Result<> present(const Toast& toast, std::function<void()> on_activate) override {
        // libnotify is initialised once, with the product name, on the first present rather than
        // at construction.
        if (!notify_is_initted() && !notify_init(identity_.app_name.c_str()))
            return std::unexpected("libnotify could not be initialised");

        const std::string body = server_reads_body_markup() ? escape_markup(toast.body) : toast.body;
        NotifyNotification* notification =
            notify_notification_new(toast.title.c_str(), body.c_str(), nullptr);
        notify_notification_set_hint(notification, "desktop-entry",
                                     g_variant_new_string(identity_.app_id.c_str()));
        if (GdkPixbuf* icon = icon_pixbuf()) {
            notify_notification_set_image_from_pixbuf(notification, icon);
            // Releases this function's reference to the pixbuf once it has been handed to the
            // notification.
            g_object_unref(icon);
        }
        // The default action is the one a server invokes for a click on the notification itself;
        // from here on libnotify owns the Activation box.
        notify_notification_add_action(notification, "default", "打开", on_default_action,
                                       new Activation{std::move(on_activate)}, free_activation);
        // The reference from notify_notification_new is kept on success and dropped in on_closed,
        // which keeps the click handler alive while the notification is open.
        g_signal_connect(notification, "closed", G_CALLBACK(on_closed), nullptr);

        GError* error = nullptr;
        if (!notify_notification_show(notification, &error)) {
            std::string message = error ? error->message : "the notification server did not answer";
            g_clear_error(&error);
            // On failure, the creation reference is dropped here instead.
            g_object_unref(notification);
            return std::unexpected(std::move(message));
        }
        return {};
    }

private:
    GdkPixbuf* icon_pixbuf() const {
        if (!identity_.icon) return nullptr;
        const auto& img = *identity_.icon;
        // The pixbuf borrows the identity's RGBA buffer without copying, hence no destroy
        // function. It is 8-bit RGBA with alpha and a rowstride of width times 4, so a 32 by 32
        // icon gives 128.
        return gdk_pixbuf_new_from_data(img.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                        static_cast<int>(img.width), static_cast<int>(img.height),
                                        static_cast<int>(img.width * 4), nullptr, nullptr);
    }

    ToastIdentity identity_;
};

}  // namespace

std::unique_ptr<ToastPresenter> make_desktop_toast_presenter(ToastIdentity identity) {
    return std::make_unique<LibnotifyPresenter>(std::move(identity));
}

}  // namespace mvn::notifications
