#pragma once
// The application behind the App handle. Private to src/webshell: features use app.hpp.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "util/url.hpp"
#include "webshell/app.hpp"
#include "webshell/page_api.hpp"

namespace mvn::webshell {

struct RegisteredCommand {
    std::vector<Arg> args;
    CommandBody body;
};

struct NativeListener {
    ListenerId id;
    std::string event;
    std::function<void(const Json&)> handler;
};

// A listener the page registered with plugin:event|listen; the handler id is the page's own,
// and so is the document that registered it.
struct PageListener {
    ListenerId id;
    std::string window_label;
    std::string event;
    Json handler;
    Json document;
};

class AppCore {
public:
    AppCore(Context context, std::shared_ptr<Backend> backend, std::vector<std::string> args);

    Context context;
    std::shared_ptr<Backend> backend;
    std::vector<std::string> args;
    boost::urls::url frontend_base;
    std::string invoke_key;
    std::thread::id main_thread;

    std::map<std::string, RegisteredCommand, std::less<>> commands;
    std::vector<SetupStep> setup;
    RunEventHandler run_event_handler;

    // Managed state; any thread reads it.
    std::mutex states_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;

    // Main thread only.
    std::map<std::string, std::shared_ptr<Window>, std::less<>> windows;
    std::map<std::string, std::shared_ptr<Tray>, std::less<>> trays;
    std::vector<NativeListener> native_listeners;
    std::vector<PageListener> page_listeners;
    ListenerId next_listener = 1;

    // The command channel: one command at a time; calls arriving meanwhile wait here.
    struct PendingCall {
        PageMessage from;
        Json body;
    };
    std::deque<PendingCall> waiting_calls;
    bool dispatching = false;
    std::optional<Invocation> invocation;
    // The document each window shows now, as its page library announced it. Page ids of calls
    // and listeners restart in every document: a reply or event for a document the window has
    // left would reach the next one's call or handler of the same number, so it is dropped.
    std::map<std::string, Json, std::less<>> window_documents;
    // Whether the window shows that document (true while the window has announced none).
    bool shows_document(std::string_view window_label, const Json& document) const;

    std::atomic<int> exit_code{0};
    std::atomic<bool> exiting{false};
    bool exit_delivered = false;  // the final exit event has run (main thread)

    // Called with every page message of every window the app created.
    void receive_page_message(const App& app, PageMessage message);
    void dispatch(const App& app, const PendingCall& call);
    void emit_now(const App& app, const std::string* only_window, std::string_view event, const Json& payload);
    // Drops everything that refers back to the app (windows, trays, handlers), so it can end.
    void release();
};

// The built-in command groups this shell answers (event, app, window, webview, path).
void register_builtin_commands(std::map<std::string, RegisteredCommand, std::less<>>& commands);

// A fresh random invoke key: 32 hex digits.
std::string make_invoke_key();

// The core behind an application handle: for the window shell's own parts only.
AppCore& core_of(const App& app);

}  // namespace mvn::webshell
