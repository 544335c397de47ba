// The event loop: GLib's default main context, run by a loop of our own so that quit() ends
// exactly this run and not a nested one (a dialog's).
#include <glib-unix.h>

#include "webshell/gtk/backend_gtk.hpp"

namespace mvn::webshell::gtk {

namespace {

using Work = std::function<void()>;

gboolean run_work(gpointer data) {
    (*static_cast<Work*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) { delete static_cast<Work*>(data); }

gboolean run_on_ready(gint, GIOCondition, gpointer data) {
    (*static_cast<Work*>(data))();
    return G_SOURCE_CONTINUE;
}

// Holds a reference to the source; destroying it mid-dispatch is safe, as GLib keeps the
// callback's data until the dispatch has returned.
class SourceWatch final : public os::DescriptorWatch {
public:
    explicit SourceWatch(GSource* source) : source_(source) {}
    ~SourceWatch() override {
        g_source_destroy(source_);
        g_source_unref(source_);
    }

private:
    GSource* source_;
};

}  // namespace

void GtkBackend::run(std::function<void()> on_ready) {
    if (quit_requested_) return;
    loop_ = g_main_loop_new(nullptr, FALSE);
    prepare_web_view();
    post(std::move(on_ready));
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
}

void GtkBackend::run_until(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    // A ticking source wakes the nested iterations to look again; everything else pending
    // (input, drawing, the web view's messages) is served between the looks.
    const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
}

void GtkBackend::quit() {
    quit_requested_ = true;
    if (loop_) g_main_loop_quit(loop_);
}

void GtkBackend::post(std::function<void()> work) {
    // An idle source at default priority: queued behind what is already pending, in order, and
    // safe from any thread (attaching wakes the main context).
    g_idle_add_full(G_PRIORITY_DEFAULT, run_work, new Work(std::move(work)), delete_work);
}

Result<std::unique_ptr<os::DescriptorWatch>> watch_descriptor(int fd, std::function<void()> on_ready) {
    GSource* source = g_unix_fd_source_new(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(source, G_SOURCE_FUNC(run_on_ready), new Work(std::move(on_ready)), delete_work);
    g_source_attach(source, nullptr);
    return std::make_unique<SourceWatch>(source);
}

Result<std::unique_ptr<os::DescriptorWatch>> GtkBackend::watch_descriptor(int fd, std::function<void()> on_ready) {
    return gtk::watch_descriptor(fd, std::move(on_ready));
}

}  // namespace mvn::webshell::gtk
