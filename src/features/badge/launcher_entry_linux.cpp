#include <gio/gio.h>

#include "features/badge/launcher_entry.hpp"

namespace mvn::badge {

webshell::Result<> show_launcher_count(const std::string& identifier, int count) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string text = error ? error->message : "no session bus";
        g_clear_error(&error);
        return std::unexpected(text);
    }
    const std::string app_uri = "application://" + identifier + ".desktop";
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    const gboolean sent = g_dbus_connection_emit_signal(
        bus, nullptr, "/com/murmelvane/desktop/launcher", "com.canonical.Unity.LauncherEntry", "Update",
        g_variant_new("(sa{sv})", app_uri.c_str(), &properties), &error);
    if (sent) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (sent) return {};
    std::string text = error ? error->message : "the signal could not be sent";
    g_clear_error(&error);
    return std::unexpected(text);
}

}  // namespace mvn::badge
