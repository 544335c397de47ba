// GLib's log writer for the whole process. GTK, GLib and WebKit log warnings and messages
// about the desktop they run on (themes, accessibility bus, portals) that say nothing about the
// shell; they are dropped. Criticals and errors mean a call went wrong, usually ours, so they
// stay visible, as "[shell] " lines like every other diagnostic.
#include <string>

#include "util/diagnostic.hpp"
#include "webshell/gtk/backend_gtk.hpp"

namespace mvn::webshell::gtk {

namespace {

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
    if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))) return G_LOG_WRITER_HANDLED;
    std::string domain = "GLib";
    std::string message;
    for (gsize i = 0; i < n_fields; ++i) {
        const std::string_view key = fields[i].key;
        if (fields[i].length >= 0 || !fields[i].value) continue;  // binary fields are not text
        if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
        if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
    }
    util::write_diagnostic("界面库报告错误：" + domain + ": " + message);
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

void install_log_writer() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_log_set_writer_func(write_log, nullptr, nullptr);
}

}  // namespace mvn::webshell::gtk
