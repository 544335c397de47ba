// Downloads on WebKitGTK: the context reports each one; the window whose view started it
// decides (on_download), names the file, and hears how it ended. Downloads of no window of
// ours, or that its window refuses, are cancelled before anything is written.
#include <memory>

#include "webshell/gtk/window_gtk.hpp"

namespace mvn::webshell::gtk {

namespace {

struct Tracked {
    std::shared_ptr<DownloadHandler> handler;
    std::optional<std::string> error;  // set by "failed", which comes before "finished"
};

void forget(gpointer data) { delete static_cast<Tracked*>(data); }

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& tracked = *static_cast<Tracked*>(data);
    auto path = tracked.handler->destination(suggested ? suggested : "");
    if (!path) {
        tracked.error = path.error();
        webkit_download_cancel(download);
        return TRUE;
    }
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path->c_str(), nullptr, &error);
    if (!uri) {
        tracked.error = error ? error->message : "the destination is not a valid file name";
        g_clear_error(&error);
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
    auto& tracked = *static_cast<Tracked*>(data);
    if (!tracked.error) tracked.error = error && error->message ? error->message : "the download failed";
}

void on_finished(WebKitDownload* download, gpointer data) {
    auto& tracked = *static_cast<Tracked*>(data);
    auto handler = std::move(tracked.handler);
    const auto error = tracked.error;
    // Each download ends once: the handlers go before the handler hears of it.
    g_signal_handlers_disconnect_matched(download, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
    g_object_set_data(G_OBJECT(download), "mvn-download", nullptr);
    if (!handler) return;
    if (error)
        handler->finished(std::unexpected(*error));
    else
        handler->finished({});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto& backend = *static_cast<GtkBackend*>(self);
    WebKitWebView* view = webkit_download_get_web_view(download);
    auto window = view ? backend.window_for_view(view) : nullptr;
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    std::shared_ptr<DownloadHandler> handler;
    if (window && window->options().on_download) handler = window->options().on_download(uri ? uri : "");
    if (!handler) {
        webkit_download_cancel(download);
        return;
    }
    auto* tracked = new Tracked{std::move(handler), std::nullopt};
    // The download object owns the record; it goes with the download at the latest.
    g_object_set_data_full(G_OBJECT(download), "mvn-download", tracked, forget);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), tracked);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), tracked);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), tracked);
}

}  // namespace

void connect_downloads(GtkBackend& backend, WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &backend);
}

}  // namespace mvn::webshell::gtk
