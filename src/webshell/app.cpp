/*
 * Implements the App handle over a shared AppCore holding the backend, windows, trays, listeners,
 * commands and managed state. AppBuilder::build creates the core, registers built-in then user
 * commands and initialises facilities; run() drives the backend loop, runs the set-up steps and
 * delivers the run events. Handlers stored inside the core hold it weakly, and release() clears
 * what refers back to it so the core can be freed. Members callable from any thread post their
 * work to the main thread.
 */
#include "webshell/app.hpp"

#include <chrono>
#include <cstdlib>
#include <future>
#include <utility>

#include "util/diagnostic.hpp"
#include "webshell/app_core.hpp"
#include "webshell/start_trace.hpp"

namespace mvn::webshell {

namespace {

// The message goes out as a diagnostic and the process aborts, so callers never see a return.
[[noreturn]] void programming_error(const std::string& what) {
    util::write_diagnostic("程序错误：" + what);
    std::abort();
}

}  // namespace

AppCore::AppCore(Context ctx, std::shared_ptr<Backend> be, std::vector<std::string> arguments)
    : context(std::move(ctx)),
      backend(std::move(be)),
      args(std::move(arguments)),
      frontend_base(util::parse_url(context.frontend_base).value_or(boost::urls::url{})),
      invoke_key(make_invoke_key()),
      main_thread(std::this_thread::get_id()) {}

// Managed state and the backend stay; only containers whose entries may hold handlers are emptied.
// With run_event_handler gone, run() must deliver its last event before calling this.
void AppCore::release() {
    windows.clear();
    trays.clear();
    native_listeners.clear();
    page_listeners.clear();
    commands.clear();
    setup.clear();
    run_event_handler = nullptr;
    waiting_calls.clear();
}

// --- threads ------------------------------------------------------------------------------------

void App::post(std::function<void()> work) const { core_->backend->post(std::move(work)); }

bool App::on_main_thread() const { return std::this_thread::get_id() == core_->main_thread; }

void App::exit(int code) const {
    // Stored before the exchange, so a later exit() still replaces the code, while only a call
    // that finds the app not yet exiting requests the end of the loop.
    core_->exit_code = code;
    if (core_->exiting.exchange(true)) return;
    // The lambda holds a strong core, so a posted request still finds the application.
    auto request = [core = core_] {
        App app(core);
        if (core->run_event_handler) core->run_event_handler(app, RunEvent::exit_requested);
        core->backend->quit();
    };
    if (on_main_thread())
        request();
    else
        post(std::move(request));
}

void App::pre_exit_cleanup() const {
    if (on_main_thread()) {
        core_->backend->pre_exit_cleanup();
        return;
    }
    // Shared with the posted work, so the promise stays valid even if this wait gives up before
    // the work runs.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post([core = core_, done] {
        core->backend->pre_exit_cleanup();
        done->set_value();
    });
    // The loop may already be gone; the process ends either way.
    finished.wait_for(std::chrono::seconds(10));
}

// --- configuration ------------------------------------------------------------------------------

const Context& App::context() const { return core_->context; }
const std::vector<std::string>& App::args() const { return core_->args; }

// --- windows ------------------------------------------------------------------------------------

Result<std::shared_ptr<Window>> App::create_window(WindowOptions options) const {
    // Copied because options is moved into the backend below and the destroy handler needs the
    // label afterwards.
    const std::string label = options.label;
    if (core_->windows.contains(label)) return std::unexpected("a window labelled \"" + label + "\" already exists");
    if (core_->context.page_api_injection)
        for (auto& script : page_api_scripts(core_->invoke_key)) options.init_scripts.push_back(std::move(script));

    // The window's handlers hold the core weakly: the core owns the window.
    std::weak_ptr<AppCore> weak = core_;
    options.on_page_message = [weak](PageMessage message) {
        if (auto core = weak.lock()) core->receive_page_message(App(core), std::move(message));
    };
    options.on_destroyed = [weak, label, destroyed = std::move(options.on_destroyed)] {
        // The caller's own destroy handler runs first; then the window, its current document and
        // its page listeners are forgotten, and losing the last window exits with code 0.
        if (destroyed) destroyed();
        auto core = weak.lock();
        if (!core) return;
        core->windows.erase(label);
        core->window_documents.erase(label);
        std::erase_if(core->page_listeners, [&](const PageListener& l) { return l.window_label == label; });
        if (core->windows.empty()) App(core).exit(0);
    };
    auto window = core_->backend->create_window(std::move(options));
    if (!window) return std::unexpected(window.error());
    core_->windows.emplace(label, *window);
    return *window;
}

std::shared_ptr<Window> App::window(std::string_view label) const {
    auto it = core_->windows.find(label);
    return it == core_->windows.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> App::windows() const {
    std::vector<std::shared_ptr<Window>> all;
    for (auto& [label, window] : core_->windows) all.push_back(window);
    return all;
}

// --- desktop ------------------------------------------------------------------------------------

Result<std::shared_ptr<Tray>> App::create_tray(TrayOptions options) const {
    const std::string id = options.id;
    if (core_->trays.contains(id)) return std::unexpected("a tray icon with id \"" + id + "\" already exists");
    auto tray = core_->backend->create_tray(std::move(options));
    if (!tray) return std::unexpected(tray.error());
    // Kept in the core until release(), which is what keeps the icon alive after the caller drops
    // its pointer.
    std::shared_ptr<Tray> shared = std::move(*tray);
    core_->trays.emplace(id, shared);
    return shared;
}

std::shared_ptr<Tray> App::tray(std::string_view id) const {
    auto it = core_->trays.find(id);
    return it == core_->trays.end() ? nullptr : it->second;
}

bool App::show_message_dialog(const MessageDialog& dialog) const { return core_->backend->show_message_dialog(dialog); }

void App::run_until(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) const {
    core_->backend->run_until(done, deadline);
}

Result<> App::open_url(const std::string& url) const { return core_->backend->open_url(url); }

Result<std::vector<MonitorInfo>> App::monitors() const { return core_->backend->monitors(); }

Result<> App::post_after(std::chrono::milliseconds delay, std::function<void()> work) const {
    return core_->backend->post_after(delay, std::move(work));
}

Result<> App::watch_network(std::function<void()> on_available) const {
    return core_->backend->watch_network(std::move(on_available));
}

Result<std::unique_ptr<os::DescriptorWatch>> App::watch_descriptor(int fd, std::function<void()> on_ready) const {
    return core_->backend->watch_descriptor(fd, std::move(on_ready));
}

AppCore& core_of(const App& app) { return *app.core_; }

// --- events -------------------------------------------------------------------------------------

ListenerId App::listen(std::string event, std::function<void(const Json&)> handler) const {
    // Ids come from one increasing counter that starts at 1, so a core never hands out the same id
    // twice; unlisten of an unknown id removes nothing.
    const ListenerId id = core_->next_listener++;
    core_->native_listeners.push_back({id, std::move(event), std::move(handler)});
    return id;
}

void App::unlisten(ListenerId id) const {
    std::erase_if(core_->native_listeners, [&](const NativeListener& l) { return l.id == id; });
}

void App::emit(std::string_view event, const Json& payload) const {
    if (on_main_thread()) return core_->emit_now(*this, nullptr, event, payload);
    // Off the main thread the event name and payload are copied into the posted work, as the view
    // and reference may not outlive the caller; the copied App keeps the core alive until it runs.
    post([app = *this, event = std::string(event), payload] { app.core_->emit_now(app, nullptr, event, payload); });
}

void App::emit_to(std::string_view window_label, std::string_view event, const Json& payload) const {
    std::string label(window_label);
    if (on_main_thread()) return core_->emit_now(*this, &label, event, payload);
    // The posted work passes the address of its own copy of the label, which lives as long as the
    // call.
    post([app = *this, label, event = std::string(event), payload] { app.core_->emit_now(app, &label, event, payload); });
}

// --- managed state ------------------------------------------------------------------------------

void* App::add_state(std::type_index type, std::shared_ptr<void> object) const {
    std::lock_guard lock(core_->states_mutex);
    auto [it, added] = core_->states.emplace(type, std::move(object));
    // A second registration of the same type aborts instead of replacing the first.
    if (!added) programming_error(std::string("managed state registered twice: ") + type.name());
    // The map entry owns the object and release() leaves states alone, so the pointer stays valid
    // as long as the core.
    return it->second.get();
}

void* App::find_state(std::type_index type) const {
    std::lock_guard lock(core_->states_mutex);
    auto it = core_->states.find(type);
    return it == core_->states.end() ? nullptr : it->second.get();
}

void* App::require_state(std::type_index type) const {
    void* object = find_state(type);
    if (!object) programming_error(std::string("managed state never registered: ") + type.name());
    return object;
}

// --- commands and the loop ----------------------------------------------------------------------

const Invocation* App::invocation() const { return core_->invocation ? &*core_->invocation : nullptr; }

std::expected<int, std::string> App::run() const {
    // The calling thread replaces the one recorded at construction, so on_main_thread() and the
    // posting members judge against the loop's thread.
    core_->main_thread = std::this_thread::get_id();
    App self = *this;
    std::optional<std::string> setup_error;
    // The end of the session is an exit the system does not wait long for: the final exit
    // event (the agent stopped, the window's state saved) runs at once, not after the loop.
    core_->backend->on_session_end([weak = std::weak_ptr<AppCore>(core_)] {
        auto core = weak.lock();
        // Nothing is delivered after the final exit event has run; exit_requested is sent only if
        // the app was not already exiting.
        if (!core || core->exit_delivered) return;
        App app(core);
        if (!core->exiting.exchange(true) && core->run_event_handler)
            core->run_event_handler(app, RunEvent::exit_requested);
        // Marked before the exit event runs, so run() does not deliver it a second time once the
        // loop ends.
        core->exit_delivered = true;
        if (core->run_event_handler) core->run_event_handler(app, RunEvent::exit);
        core->backend->quit();
    });
    core_->backend->run([&] {
        trace_start_step("loop ready");
        int number = 0;
        // Steps run in registration order, each traced; the first failure records its error, marks
        // the app exiting so a later exit() requests nothing, quits the loop and skips the
        // remaining steps and the ready event.
        for (auto& step : core_->setup) {
            auto done = step(self);
            trace_start_step("set-up step " + std::to_string(++number) + " done");
            if (!done) {
                setup_error = done.error();
                core_->exiting = true;
                core_->backend->quit();
                return;
            }
        }
        if (core_->run_event_handler) core_->run_event_handler(self, RunEvent::ready);
    });
    // Unhooked once the loop has ended; from here run() delivers the final event itself.
    core_->backend->on_session_end({});
    // A failed set-up returns its error without any final exit event.
    if (setup_error) {
        core_->release();
        return std::unexpected(*setup_error);
    }
    // exchange tests and sets the flag at once, so the exit event runs once whether the session
    // end already delivered it or not.
    if (!std::exchange(core_->exit_delivered, true) && core_->run_event_handler)
        core_->run_event_handler(self, RunEvent::exit);
    core_->release();
    return core_->exit_code.load();
}

// --- building -----------------------------------------------------------------------------------

AppBuilder& AppBuilder::facility(Facility facility) {
    facilities_.push_back(std::move(facility));
    return *this;
}

AppBuilder& AppBuilder::command(Command command) {
    // Duplicates among the builder's own commands abort here; a clash with a built-in key aborts
    // later, in build().
    for (auto& c : commands_)
        if (c.key == command.key) programming_error("command registered twice: " + command.key);
    commands_.push_back(std::move(command));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
    setup_.push_back(std::move(step));
    return *this;
}

AppBuilder& AppBuilder::on_run_event(RunEventHandler handler) {
    run_event_handler_ = std::move(handler);
    return *this;
}

Result<BuildOutcome> AppBuilder::build(Context context, std::shared_ptr<Backend> backend,
                                       std::vector<std::string> args) {
    auto core = std::make_shared<AppCore>(std::move(context), std::move(backend), std::move(args));
    // Built-ins go in first, so a user command reusing a built-in key is the duplicate that
    // aborts.
    register_builtin_commands(core->commands);
    for (auto& c : commands_) {
        if (core->commands.contains(c.key)) programming_error("command registered twice: " + c.key);
        // Commands, set-up steps and the handler are moved out of the builder, so it serves a
        // single build.
        core->commands.emplace(c.key, RegisteredCommand{std::move(c.args), std::move(c.body)});
    }
    core->setup = std::move(setup_);
    core->run_event_handler = std::move(run_event_handler_);
    App app(core);
    for (auto& facility : facilities_) {
        auto outcome = facility.init(app);
        // A failure releases the core and returns the error prefixed with the facility's name;
        // later facilities never run.
        if (!outcome) {
            core->release();
            return std::unexpected(facility.name + ": " + outcome.error());
        }
        // A facility that hands the start over ends it with no App and status 0, after releasing
        // the core.
        if (*outcome == FacilityOutcome::end_process) {
            core->release();
            return BuildOutcome{std::nullopt, 0};
        }
    }
    return BuildOutcome{std::move(app), 0};
}

}  // namespace mvn::webshell
