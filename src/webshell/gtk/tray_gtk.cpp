// The tray: a GtkStatusIcon (an icon in the X11 notification area) with a popup menu. The left
// button, when released, activates; the right button opens the menu.
//
// GtkStatusIcon is deprecated in GTK 3 without a replacement inside GTK; it is still the one
// notification-area icon GTK 3 draws itself, so its deprecation warnings are silenced here.
#include <map>

#include "webshell/gtk/backend_gtk.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace mvn::webshell::gtk {

namespace {

constexpr const char* item_id_key = "mvn-item-id";

// GtkStatusIcon shows (creates) its window while it is constructed, and naming a shown icon
// destroys that window and makes a new one. GtkWindow still counts the first window's resize
// request that was never answered, so it thaws the new window's updates once too often and GDK
// logs a critical when a tray host maps it. This subclass names the window in constructed(),
// before the parent shows it: the window is made once, with its name from the start.
struct NamedStatusIcon {
    GtkStatusIcon parent;
    char* window_class;
};

struct NamedStatusIconClass {
    GtkStatusIconClass parent;
};

G_DEFINE_TYPE(NamedStatusIcon, named_status_icon, GTK_TYPE_STATUS_ICON)

enum { prop_window_class = 1 };

void named_status_icon_init(NamedStatusIcon*) {}

void named_status_icon_set_property(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    auto* self = reinterpret_cast<NamedStatusIcon*>(object);
    if (id != prop_window_class) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        return;
    }
    g_free(self->window_class);
    self->window_class = g_value_dup_string(value);
}

void named_status_icon_constructed(GObject* object) {
    auto* self = reinterpret_cast<NamedStatusIcon*>(object);
    if (self->window_class) gtk_status_icon_set_name(GTK_STATUS_ICON(object), self->window_class);
    G_OBJECT_CLASS(named_status_icon_parent_class)->constructed(object);
}

void named_status_icon_finalize(GObject* object) {
    g_free(reinterpret_cast<NamedStatusIcon*>(object)->window_class);
    G_OBJECT_CLASS(named_status_icon_parent_class)->finalize(object);
}

void named_status_icon_class_init(NamedStatusIconClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = named_status_icon_set_property;
    object_class->constructed = named_status_icon_constructed;
    object_class->finalize = named_status_icon_finalize;
    g_object_class_install_property(
        object_class, prop_window_class,
        g_param_spec_string("window-class", nullptr, nullptr, nullptr,
                            static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_CONSTRUCT_ONLY |
                                                     G_PARAM_STATIC_STRINGS)));
}

class GtkTray final : public Tray {
public:
    explicit GtkTray(TrayOptions options) : options_(std::move(options)) {}

    ~GtkTray() override {
        if (icon_) {
            g_signal_handlers_disconnect_by_data(icon_.get(), this);
            gtk_status_icon_set_visible(icon_.get(), FALSE);
        }
        if (menu_) {
            gtk_widget_destroy(menu_);
            g_object_unref(menu_);
        }
    }

    Result<> build() {
        menu_ = gtk_menu_new();
        g_object_ref_sink(menu_);
        for (const TrayMenuItem& item : options_.menu) {
            GtkWidget* widget = nullptr;
            switch (item.kind) {
            case TrayMenuItem::Kind::separator:
                widget = gtk_separator_menu_item_new();
                break;
            case TrayMenuItem::Kind::check:
                widget = gtk_check_menu_item_new_with_label(item.text.c_str());
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
                break;
            case TrayMenuItem::Kind::plain:
                widget = gtk_menu_item_new_with_label(item.text.c_str());
                break;
            }
            gtk_widget_set_sensitive(widget, item.enabled);
            if (item.kind != TrayMenuItem::Kind::separator) {
                g_object_set_data_full(G_OBJECT(widget), item_id_key, g_strdup(item.id.c_str()), g_free);
                // After the class handler, so a check item's mark has flipped already.
                g_signal_connect_after(widget, "activate", G_CALLBACK(on_item_activate), this);
                if (!item.id.empty()) items_[item.id] = widget;
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
        }
        gtk_widget_show_all(menu_);

        Ref<GdkPixbuf> pixbuf;
        if (options_.icon) {
            pixbuf = pixbuf_from_image(*options_.icon);
            if (!pixbuf) return std::unexpected("the tray icon's image is not valid");
        }
        // The name is the icon window's WM_CLASS, by which tray hosts tell icons apart.
        icon_ = Ref<GtkStatusIcon>(GTK_STATUS_ICON(
            g_object_new(named_status_icon_get_type(), "window-class", options_.id.c_str(), nullptr)));
        if (!icon_) return std::unexpected("the tray icon could not be created");
        if (pixbuf) gtk_status_icon_set_from_pixbuf(icon_.get(), pixbuf.get());
        gtk_status_icon_set_title(icon_.get(), options_.tooltip.c_str());
        gtk_status_icon_set_tooltip_text(icon_.get(), options_.tooltip.c_str());
        g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button_release), this);
        g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(on_popup_menu), this);
        gtk_status_icon_set_visible(icon_.get(), TRUE);
        return {};
    }

    GtkStatusIcon* icon() const { return icon_.get(); }

    Result<bool> is_checked(const std::string& item_id) const override {
        auto item = check_item(item_id);
        if (!item) return std::unexpected(item.error());
        return gtk_check_menu_item_get_active(*item) != FALSE;
    }

    Result<> set_checked(const std::string& item_id, bool checked) override {
        auto item = check_item(item_id);
        if (!item) return std::unexpected(item.error());
        // Setting the mark activates the item in GTK; that is no choice of the user's, so the
        // menu handler is kept out of it.
        g_signal_handlers_block_by_func(*item, reinterpret_cast<gpointer>(&GtkTray::on_item_activate), this);
        gtk_check_menu_item_set_active(*item, checked);
        g_signal_handlers_unblock_by_func(*item, reinterpret_cast<gpointer>(&GtkTray::on_item_activate), this);
        return {};
    }

    Result<> set_tooltip(const std::string& text) override {
        gtk_status_icon_set_tooltip_text(icon_.get(), text.c_str());
        gtk_status_icon_set_title(icon_.get(), text.c_str());
        return {};
    }

    Result<> set_icon(const Image& image) override {
        Ref<GdkPixbuf> pixbuf = pixbuf_from_image(image);
        if (!pixbuf) return std::unexpected("the tray icon's image is not valid");
        gtk_status_icon_set_from_pixbuf(icon_.get(), pixbuf.get());
        return {};
    }

private:
    Result<GtkCheckMenuItem*> check_item(const std::string& item_id) const {
        auto found = items_.find(item_id);
        if (found == items_.end()) return std::unexpected("the tray menu has no item " + item_id);
        if (!GTK_IS_CHECK_MENU_ITEM(found->second))
            return std::unexpected("the tray menu item " + item_id + " is not a check item");
        return GTK_CHECK_MENU_ITEM(found->second);
    }

    static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        auto* tray = static_cast<GtkTray*>(self);
        if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_RELEASE &&
            tray->options_.on_left_click)
            tray->options_.on_left_click();
        return FALSE;
    }

    static void on_popup_menu(GtkStatusIcon* icon, guint button, guint activate_time, gpointer self) {
        auto* tray = static_cast<GtkTray*>(self);
        gtk_menu_popup(GTK_MENU(tray->menu_), nullptr, nullptr, gtk_status_icon_position_menu,
                       icon, button, activate_time);
    }

    static void on_item_activate(GtkMenuItem* item, gpointer self) {
        auto* tray = static_cast<GtkTray*>(self);
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), item_id_key));
        if (id && tray->options_.on_menu_item) tray->options_.on_menu_item(id);
    }

    TrayOptions options_;
    GtkWidget* menu_ = nullptr;
    Ref<GtkStatusIcon> icon_;
    std::map<std::string, GtkWidget*> items_;
};

}  // namespace

Result<std::unique_ptr<Tray>> make_tray(TrayOptions options, Ref<GtkStatusIcon>& icon_out) {
    auto tray = std::make_unique<GtkTray>(std::move(options));
    if (auto built = tray->build(); !built) return std::unexpected(built.error());
    icon_out = Ref<GtkStatusIcon>(GTK_STATUS_ICON(g_object_ref(tray->icon())));
    return tray;
}

}  // namespace mvn::webshell::gtk

#pragma GCC diagnostic pop
