/*
 * Shows a downloaded file through the session D-Bus file manager, falling back to opening its
 * folder. The file and its folder become file: URIs through GLib, and a failed conversion yields
 * empty text.
 */
#include <gio/gio.h>

#include "features/downloads/reveal.hpp"

namespace mvn::downloads {

namespace {

std::string file_uri(const std::filesystem::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

// The file manager of the session, when one answers on the bus (never started for this).
bool show_items(const std::string& uri) {
    // Without a session bus the caller falls back to opening the folder.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    const char* uris[] = {uri.c_str(), nullptr};
    // NO_AUTO_START keeps the bus from starting a file manager, and the call waits at most 3000 ms
    // for a reply.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, nullptr,
        nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

webshell::Result<> reveal_in_folder(const webshell::App& app, const std::filesystem::path& file) {
    // An empty file URI still goes to ShowItems; only the folder's URI is checked before open_url.
    if (show_items(file_uri(file))) return {};
    const std::string folder = file_uri(file.parent_path());
    if (folder.empty()) return std::unexpected("the folder has no address");
    return app.open_url(folder);
}

}  // namespace mvn::downloads
