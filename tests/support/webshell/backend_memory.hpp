#pragma once
// A backend without a desktop, for tests: it records every operation in order, and lets a test
// play the user and the page (send page messages, click tray items, answer dialogs, close
// windows) and read what the page received.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "webshell/backend.hpp"
#include "webshell/page_play.hpp"

namespace mvn::webshell {

class MemoryBackend;

class MemoryWindow : public Window {
public:
    MemoryWindow(MemoryBackend& backend, WindowOptions options);

    const std::string& label() const override { return options_.label; }
    Result<> show() override;
    Result<> hide() override;
    Result<> unminimize() override;
    Result<> set_focus() override;
    Result<std::string> url() const override;
    Result<> navigate(const std::string& url) override;
    bool is_visible() const override { return visible_; }
    void eval_in_page(const std::string& script) override;
    void destroy() override;
    Result<WindowInfo> info() const override;
    Result<> toggle_maximize() override;
    // Recorded as "taskbar_overlay <label> <description>" ("... none" when cleared).
    Result<> set_taskbar_overlay(std::optional<TaskbarOverlay> overlay) override;

    // The overlay over the window's taskbar button now, if any.
    const std::optional<TaskbarOverlay>& taskbar_overlay() const { return taskbar_overlay_; }
    const WindowOptions& options() const { return options_; }
    bool minimized() const { return minimized_; }
    bool focused() const { return focused_; }
    bool destroyed() const { return destroyed_; }
    void minimize() { minimized_ = true; focused_ = false; }
    // What info() answers besides the title and the flags kept above.
    WindowInfo details;
    // The user asks to close the window: true when it closed (nobody vetoed).
    bool request_close();

    // --- the page --------------------------------------------------------------------------
    // Sends a message as the page at its current URL (or the given one) would.
    void send_page_message(const std::string& body, std::optional<std::string> page_url = std::nullopt);
    // The invoke key of the page library among the window's init scripts, if injected.
    std::optional<std::string> invoke_key() const;
    // Calls a command as the page library would and returns the reply, if one came.
    std::optional<PageReply> invoke(const std::string& command, const Json& args = Json::object(),
                                    std::optional<std::string> page_url = std::nullopt);
    // Sends a call and returns its id without looking for the reply (for calls that wait).
    std::uint64_t send_invoke(const std::string& command, const Json& args = Json::object(),
                              std::optional<std::string> page_url = std::nullopt);
    // The reply to the current document's call id, as that document would take it.
    std::optional<PageReply> reply(std::uint64_t id) const;
    const std::vector<std::string>& evaluated() const { return evaluated_; }
    // The events the current document would take.
    std::vector<PageEvent> events() const;
    // A new document replaced the page, as after a navigation: it announces itself under id,
    // its call ids start again at 1, and it takes only what is sent for it.
    void start_document(const Json& id);

private:
    std::shared_ptr<MemoryWindow> shared_from_window();

    MemoryBackend& backend_;
    WindowOptions options_;
    std::string url_;
    bool visible_;
    bool minimized_ = false;
    bool focused_ = false;
    bool destroyed_ = false;
    std::uint64_t next_call_ = 1;
    Json document_;  // null until start_document
    std::optional<TaskbarOverlay> taskbar_overlay_;
    std::vector<std::string> evaluated_;
};

class MemoryTray : public Tray {
public:
    MemoryTray(MemoryBackend& backend, TrayOptions options) : backend_(backend), options_(std::move(options)) {}
    ~MemoryTray() override;
    Result<bool> is_checked(const std::string& item_id) const override;
    Result<> set_checked(const std::string& item_id, bool checked) override;

    const TrayOptions& options() const { return options_; }
    // The user chooses an item (a check item's mark flips first) or clicks the icon.
    void choose(const std::string& item_id);
    void left_click();

private:
    MemoryBackend& backend_;
    TrayOptions options_;
};

class MemoryBackend : public Backend {
public:
    void run(std::function<void()> on_ready) override;
    void quit() override;
    void post(std::function<void()> work) override;
    Result<std::shared_ptr<Window>> create_window(WindowOptions options) override;
    Result<std::unique_ptr<Tray>> create_tray(TrayOptions options) override;
    bool show_message_dialog(const MessageDialog& dialog) override;
    Result<> open_url(const std::string& url) override;
    void pre_exit_cleanup() override;
    void on_session_end(std::function<void()> handler) override { session_end_ = std::move(handler); }
    // The system's end of the session, as the platform reports it (main thread).
    void end_session() {
        if (session_end_) session_end_();
    }
    Result<std::vector<MonitorInfo>> monitors() const override { return monitor_list; }

    std::vector<MonitorInfo> monitor_list;  // what monitors() answers
    Result<std::unique_ptr<os::DescriptorWatch>> watch_descriptor(int fd, std::function<void()> on_ready) override {
        if (!descriptor_watcher) return std::unexpected(std::string(not_supported_by_backend));
        return descriptor_watcher(fd, std::move(on_ready));
    }
    os::WatchDescriptor descriptor_watcher;  // what watch_descriptor() does; not supported when empty
    // Fails as fail("watch_network", ...) says.
    Result<> watch_network(std::function<void()> on_available) override;
    // The system reports the network back: every watcher hears it (main thread).
    void network_back();
    // Everything done through the backend, in order: "run", "create_window main",
    // "create_tray main-tray", "show main", "navigate main <url>", "message_dialog <title>",
    // "open_url <url>", "quit", ... Any thread may read it.
    std::vector<std::string> operations() const;
    // Operations that start with the prefix ("create_", "message_dialog"), in order.
    std::vector<std::string> operations(std::string_view prefix) const;
    void record(std::string operation);

    // Makes every later operation of this name ("create_window", "create_tray", "open_url",
    // "show", "navigate", ...) fail with the error.
    void fail(const std::string& operation, std::string error);
    std::optional<std::string> failure(const std::string& operation) const;

    // Answers message dialogs; runs on the main thread while the dialog is "open", so it may
    // send page messages as a nested loop would deliver them. Default: OK.
    void answer_dialogs(std::function<bool(const MessageDialog&)> answer) { answer_ = std::move(answer); }

    // Runs posted work on the calling thread until none is left (for tests that do not run()).
    void run_pending();
    // Waits (generously) until the predicate holds, running posted work meanwhile.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

    std::shared_ptr<MemoryWindow> window(const std::string& label) const;
    MemoryTray* tray(const std::string& id) const;
    bool running() const { return running_; }

private:
    friend class MemoryWindow;
    friend class MemoryTray;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    bool quit_ = false;
    bool running_ = false;
    std::vector<std::string> operations_;
    std::map<std::string, std::string> failures_;
    std::map<std::string, std::shared_ptr<MemoryWindow>> windows_;
    std::map<std::string, MemoryTray*> trays_;
    std::function<bool(const MessageDialog&)> answer_;
    std::function<void()> session_end_;
    std::vector<std::function<void()>> network_watchers_;
};

}  // namespace mvn::webshell
