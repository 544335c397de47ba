/*
 * Stands in for the webshell platform layer. Window and tray calls append a line of text to a
 * shared operation log, and a call fails with a preset message if a test has registered one for
 * that operation name through fail(). Windows are kept in windows_ by label and trays in trays_ by
 * id as raw pointers that each MemoryTray removes when it is destroyed. run serves a queue of
 * posted work on a condition variable until quit; run_pending and run_until let a test drain that
 * queue on its own thread. Page traffic is simulated: send_invoke and start_document feed
 * on_page_message, and replies and events are read back by parsing the scripts the shell evaluated
 * into the page.
 */
#include "webshell/backend_memory.hpp"

namespace mvn::webshell {

// --- windows ------------------------------------------------------------------------------------

MemoryWindow::MemoryWindow(MemoryBackend& backend, WindowOptions options)
    : backend_(backend), options_(std::move(options)), url_(options_.url), visible_(options_.visible) {}

Result<> MemoryWindow::show() {
    // The call is logged before the failure check, so a failed call still appears in operations()
    // while the window's state stays unchanged.
    backend_.record("show " + label());
    if (auto e = backend_.failure("show")) return std::unexpected(*e);
    visible_ = true;
    return {};
}

Result<> MemoryWindow::hide() {
    backend_.record("hide " + label());
    if (auto e = backend_.failure("hide")) return std::unexpected(*e);
    visible_ = false;
    // A hidden window also loses focus.
    focused_ = false;
    return {};
}

Result<> MemoryWindow::unminimize() {
    backend_.record("unminimize " + label());
    if (auto e = backend_.failure("unminimize")) return std::unexpected(*e);
    minimized_ = false;
    return {};
}

Result<> MemoryWindow::set_focus() {
    backend_.record("set_focus " + label());
    if (auto e = backend_.failure("set_focus")) return std::unexpected(*e);
    focused_ = true;
    return {};
}

Result<std::string> MemoryWindow::url() const {
    // Reads are not logged, only checked against a registered failure.
    if (auto e = backend_.failure("url")) return std::unexpected(*e);
    return url_;
}

Result<> MemoryWindow::navigate(const std::string& url) {
    backend_.record("navigate " + label() + " " + url);
    if (auto e = backend_.failure("navigate")) return std::unexpected(*e);
    // A real page asks the navigation hook first, as a link click would.
    if (options_.on_navigation && !options_.on_navigation(url)) return {};
    url_ = url;
    return {};
}

Result<> MemoryWindow::set_taskbar_overlay(std::optional<TaskbarOverlay> overlay) {
    // A cleared overlay is logged as "none".
    backend_.record("taskbar_overlay " + label() + " " + (overlay ? overlay->description : "none"));
    if (auto e = backend_.failure("taskbar_overlay")) return std::unexpected(*e);
    taskbar_overlay_ = std::move(overlay);
    return {};
}

Result<WindowInfo> MemoryWindow::info() const {
    if (auto e = backend_.failure("info")) return std::unexpected(*e);
    // Starts from the test-settable details and overrides title, focused and minimized with the
    // window's own state.
    WindowInfo info = details;
    info.title = options_.title;
    info.focused = focused_;
    info.minimized = minimized_;
    return info;
}

Result<> MemoryWindow::toggle_maximize() {
    // No failure hook applies here; it only flips details.maximized, which info() then reports.
    backend_.record("toggle_maximize " + label());
    details.maximized = !details.maximized;
    return {};
}

void MemoryWindow::eval_in_page(const std::string& script) {
    // Scripts that arrive after destroy are dropped, so reply() and events() stop seeing new
    // output.
    if (!destroyed_) evaluated_.push_back(script);
}

// Repeated calls do nothing. keep holds the window alive once it is erased from windows_ while
// on_destroyed runs, and the lock is released before that callback so the callback can call back
// into the backend.
void MemoryWindow::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    visible_ = false;
    backend_.record("destroy " + label());
    auto keep = shared_from_window();
    {
        std::lock_guard lock(backend_.mutex_);
        backend_.windows_.erase(label());
    }
    if (options_.on_destroyed) options_.on_destroyed();
}

// Returns nullptr once the window has left windows_, so it must be called before the erase in
// destroy.
std::shared_ptr<MemoryWindow> MemoryWindow::shared_from_window() {
    std::lock_guard lock(backend_.mutex_);
    auto it = backend_.windows_.find(label());
    return it == backend_.windows_.end() ? nullptr : it->second;
}

bool MemoryWindow::request_close() {
    backend_.record("close_requested " + label());
    // A close handler returning true vetoes the close; the window stays and the call returns
    // false.
    if (options_.on_close_requested && options_.on_close_requested()) return false;
    destroy();
    return true;
}

void MemoryWindow::send_page_message(const std::string& body, std::optional<std::string> page_url) {
    if (destroyed_ || !options_.on_page_message) return;
    // The label fills both of the first two fields, and the page URL defaults to the window's
    // current URL.
    options_.on_page_message(PageMessage{label(), label(), page_url.value_or(url_), body});
}

// Takes the key from the first init script that holds one; without one, callers send an empty key.
std::optional<std::string> MemoryWindow::invoke_key() const {
    for (auto& script : options_.init_scripts)
        if (auto key = find_invoke_key(script)) return key;
    return std::nullopt;
}

std::uint64_t MemoryWindow::send_invoke(const std::string& command, const Json& args,
                                        std::optional<std::string> page_url) {
    // Ids count up from 1 after start_document, so the first invoke in a new document gets 1 and
    // the next gets 2.
    const std::uint64_t id = next_call_++;
    send_page_message(request_body(invoke_key().value_or(""), id, command, args, document_), std::move(page_url));
    return id;
}

void MemoryWindow::start_document(const Json& id) {
    document_ = id;
    next_call_ = 1;
    // Announces the document with {"key", "doc", "document": true}; earlier call ids may repeat
    // after this reset.
    send_page_message(Json{{"key", invoke_key().value_or("")}, {"doc", id}, {"document", true}}.dump());
}

std::optional<PageReply> MemoryWindow::invoke(const std::string& command, const Json& args,
                                              std::optional<std::string> page_url) {
    return reply(send_invoke(command, args, std::move(page_url)));
}

// Returns the first evaluated reply whose id and document both match, so a reply with the same id
// from an earlier document is ignored.
std::optional<PageReply> MemoryWindow::reply(std::uint64_t id) const {
    for (auto& script : evaluated_)
        if (auto r = parse_reply_script(script); r && r->id == id && r->document == document_) return r;
    return std::nullopt;
}

// Only events of the current document are returned, in the order they were evaluated.
std::vector<PageEvent> MemoryWindow::events() const {
    std::vector<PageEvent> all;
    for (auto& script : evaluated_)
        if (auto e = parse_event_script(script); e && e->document == document_) all.push_back(std::move(*e));
    return all;
}

// --- tray ---------------------------------------------------------------------------------------

MemoryTray::~MemoryTray() {
    // The backend holds only a raw pointer, so tray(id) returns nullptr once the tray is gone.
    std::lock_guard lock(backend_.mutex_);
    backend_.trays_.erase(options_.id);
}

Result<bool> MemoryTray::is_checked(const std::string& item_id) const {
    if (auto e = backend_.failure("is_checked")) return std::unexpected(*e);
    for (auto& item : options_.menu)
        if (item.id == item_id && item.kind == TrayMenuItem::Kind::check) return item.checked;
    // Items that are not check items, and unknown ids, both give this error.
    return std::unexpected("no check item " + item_id);
}

Result<> MemoryTray::set_checked(const std::string& item_id, bool checked) {
    backend_.record("set_checked " + item_id + " " + (checked ? "true" : "false"));
    if (auto e = backend_.failure("set_checked")) return std::unexpected(*e);
    for (auto& item : options_.menu)
        if (item.id == item_id && item.kind == TrayMenuItem::Kind::check) {
            item.checked = checked;
            return {};
        }
    return std::unexpected("no check item " + item_id);
}

void MemoryTray::choose(const std::string& item_id) {
    backend_.record("menu_item " + item_id);
    for (auto& item : options_.menu)
        if (item.id == item_id && item.kind == TrayMenuItem::Kind::check) item.checked = !item.checked;
    if (options_.on_menu_item) options_.on_menu_item(item_id);
}

void MemoryTray::left_click() {
    backend_.record("tray_left_click " + options_.id);
    if (options_.on_left_click) options_.on_left_click();
}

// --- backend ------------------------------------------------------------------------------------

void MemoryBackend::run(std::function<void()> on_ready) {
    // running_ is set and on_ready runs on the calling thread before the loop. quit is checked
    // before each item, so work still queued at quit is left unrun. Each item runs outside the
    // lock so it can post more work.
    record("run");
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    on_ready();
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || !posted_.empty(); });
            if (quit_) break;
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        work();
    }
    std::lock_guard lock(mutex_);
    running_ = false;
}

void MemoryBackend::quit() {
    record("quit");
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_.notify_all();
}

void MemoryBackend::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
    wake_.notify_all();
}

void MemoryBackend::run_pending() {
    // Also runs work that the items themselves post, returning only when the queue is empty.
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) return;
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        work();
    }
}

// Checks done before each item. If nothing is posted before the deadline, it returns done()'s
// value at that moment. It does not look at quit.
bool MemoryBackend::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, deadline, [&] { return !posted_.empty(); })) return done();
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        work();
    }
    return true;
}

Result<std::shared_ptr<Window>> MemoryBackend::create_window(WindowOptions options) {
    record("create_window " + options.label);
    // The failure check comes first, so a failed create registers nothing. A label already in use
    // has its entry replaced.
    if (auto e = failure("create_window")) return std::unexpected(*e);
    auto window = std::make_shared<MemoryWindow>(*this, std::move(options));
    std::lock_guard lock(mutex_);
    windows_[window->label()] = window;
    return window;
}

Result<std::unique_ptr<Tray>> MemoryBackend::create_tray(TrayOptions options) {
    record("create_tray " + options.id);
    if (auto e = failure("create_tray")) return std::unexpected(*e);
    auto tray = std::make_unique<MemoryTray>(*this, std::move(options));
    std::lock_guard lock(mutex_);
    trays_[tray->options().id] = tray.get();
    return tray;
}

bool MemoryBackend::show_message_dialog(const MessageDialog& dialog) {
    record("message_dialog " + dialog.title);
    // Without a test answer, every dialog is confirmed.
    return answer_ ? answer_(dialog) : true;
}

Result<> MemoryBackend::open_url(const std::string& url) {
    record("open_url " + url);
    if (auto e = failure("open_url")) return std::unexpected(*e);
    return {};
}

void MemoryBackend::pre_exit_cleanup() {
    record("pre_exit_cleanup");
    // Copies the map under the lock and hides each window afterwards, because hide takes mutex_
    // itself through record and failure.
    std::map<std::string, std::shared_ptr<MemoryWindow>> windows;
    {
        std::lock_guard lock(mutex_);
        windows = windows_;
    }
    for (auto& [label, window] : windows) window->hide();
}

std::vector<std::string> MemoryBackend::operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

// Filters by prefix, so operations("show ") picks out lines such as "show main".
std::vector<std::string> MemoryBackend::operations(std::string_view prefix) const {
    std::vector<std::string> matching;
    for (auto& op : operations())
        if (op.starts_with(prefix)) matching.push_back(op);
    return matching;
}

void MemoryBackend::record(std::string operation) {
    std::lock_guard lock(mutex_);
    operations_.push_back(std::move(operation));
}

// Keyed by operation name: a later call replaces the earlier message, and the failure applies to
// every later call of that name.
void MemoryBackend::fail(const std::string& operation, std::string error) {
    std::lock_guard lock(mutex_);
    failures_[operation] = std::move(error);
}

std::optional<std::string> MemoryBackend::failure(const std::string& operation) const {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(operation);
    if (it == failures_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<MemoryWindow> MemoryBackend::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

MemoryTray* MemoryBackend::tray(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second;
}

Result<> MemoryBackend::watch_network(std::function<void()> on_available) {
    if (auto e = failure("watch_network")) return std::unexpected(*e);
    network_watchers_.push_back(std::move(on_available));
    return {};
}

// Calls each watcher in the order it was registered, on the caller's thread.
void MemoryBackend::network_back() {
    for (const auto& watcher : network_watchers_) watcher();
}

}  // namespace mvn::webshell
