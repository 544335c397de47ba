#pragma once
// The running application: the handle every feature works through. Build it with AppBuilder
// (facilities, commands, set-up steps, run-event handler), then run() it on the main thread.
//
// An App is a cheap, copyable handle; copies share one application. Hand a copy to background
// tasks and handlers. Unless a member says "any thread", call it on the main thread; from
// elsewhere, post() the work there.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "webshell/backend.hpp"
#include "webshell/command.hpp"
#include "webshell/context.hpp"

namespace mvn::webshell {

class AppCore;

using ListenerId = std::uint64_t;

// What the run loop reports to the run-event handler.
enum class RunEvent {
    ready,           // the loop has started; set-up has run
    exit_requested,  // exit() was called; the loop ends next
    exit,            // the final exit event: the loop has ended and the process ends next
};

class App {
public:
    // --- threads -----------------------------------------------------------------------------
    // Queues work for the main thread. Any thread.
    void post(std::function<void()> work) const;
    bool on_main_thread() const;
    // Ends the run loop with the exit code; the run-event handler then sees the final exit
    // event. Any thread.
    void exit(int code) const;
    // Hides every window and releases the platform's resources, for a process that is about to
    // end from outside the run loop (update hand-over). Any thread; waits for the main thread.
    void pre_exit_cleanup() const;

    // --- configuration -------------------------------------------------------------------------
    const Context& context() const;  // any thread
    // The process's arguments, the program path first. Any thread.
    const std::vector<std::string>& args() const;

    // --- windows -------------------------------------------------------------------------------
    // Creates a window with the page API scripts appended to options.init_scripts and the page
    // command channel attached. The label must be unused. When the last window is destroyed
    // the application exits with code 0.
    Result<std::shared_ptr<Window>> create_window(WindowOptions options) const;
    // The window with this label, or null.
    std::shared_ptr<Window> window(std::string_view label) const;
    std::vector<std::shared_ptr<Window>> windows() const;

    // --- desktop -------------------------------------------------------------------------------
    // The tray icon lives until the process ends; tray(id) finds it again.
    Result<std::shared_ptr<Tray>> create_tray(TrayOptions options) const;
    std::shared_ptr<Tray> tray(std::string_view id) const;
    // Blocks until answered (a nested loop may run meanwhile): true for OK.
    bool show_message_dialog(const MessageDialog& dialog) const;
    // Waits until done() holds or the deadline passes while the loop goes on serving windows
    // and the tray (nested); page calls that arrive meanwhile wait for the running command.
    void run_until(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) const;
    // Hands the address to the desktop's default handler.
    Result<> open_url(const std::string& url) const;
    // The monitors, the primary one first.
    Result<std::vector<MonitorInfo>> monitors() const;

    // --- main loop -----------------------------------------------------------------------------
    // Runs work on the main thread once the delay has passed.
    Result<> post_after(std::chrono::milliseconds delay, std::function<void()> work) const;
    // Calls on_available each time the system reports that the network is reachable again.
    Result<> watch_network(std::function<void()> on_available) const;
    // The main loop's watch of a descriptor, for OS services that wait on one.
    Result<std::unique_ptr<os::DescriptorWatch>> watch_descriptor(int fd, std::function<void()> on_ready) const;

    // --- events --------------------------------------------------------------------------------
    // Native listeners; called on the main thread, in registration order, before the page's.
    ListenerId listen(std::string event, std::function<void(const Json& payload)> handler) const;
    void unlisten(ListenerId id) const;
    // To every listener: native ones, then those of every window's page. Any thread (posted to
    // the main thread when called elsewhere).
    void emit(std::string_view event, const Json& payload) const;
    // To native listeners and the page listeners of one window only. Any thread.
    void emit_to(std::string_view window_label, std::string_view event, const Json& payload) const;

    // --- managed state -------------------------------------------------------------------------
    // Registers the shell's one object of type T, built from args, for the rest of the process.
    // Each type is registered once: a second manage<T> is a programming error and aborts.
    template <class T, class... A>
    T& manage(A&&... args) const {
        return *static_cast<T*>(add_state(typeid(T), std::make_shared<T>(std::forward<A>(args)...)));
    }
    // The registered object of type T; asking for one that was never registered is a
    // programming error and aborts. Any thread.
    template <class T>
    T& state() const {
        return *static_cast<T*>(require_state(typeid(T)));
    }
    // Null when T was never registered. Any thread.
    template <class T>
    T* try_state() const {
        return static_cast<T*>(find_state(typeid(T)));
    }

    // --- commands ------------------------------------------------------------------------------
    // The caller of the command body now running, or null outside a command.
    const Invocation* invocation() const;

    // Runs the loop on the calling thread (which becomes the main thread) until exit(). When the
    // loop is ready the set-up steps run in order; the first that fails stops the loop and run()
    // returns its error. Otherwise returns the exit code, after the final exit event.
    std::expected<int, std::string> run() const;

    explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

private:
    friend class WeakApp;
    friend AppCore& core_of(const App& app);  // the window shell's own parts (app_core.hpp)
    void* add_state(std::type_index type, std::shared_ptr<void> object) const;
    void* find_state(std::type_index type) const;
    void* require_state(std::type_index type) const;

    std::shared_ptr<AppCore> core_;
};

// A handle that does not keep the application alive, for handlers that the application itself
// holds (in its managed state, its windows' options): a strong App there would be a cycle that
// keeps the whole application from ever being freed.
class WeakApp {
public:
    explicit WeakApp(const App& app) : core_(app.core_) {}
    // The application while it exists. Any thread.
    std::optional<App> lock() const {
        if (auto core = core_.lock()) return App(std::move(core));
        return std::nullopt;
    }

private:
    std::weak_ptr<AppCore> core_;
};

// What a facility's initialisation tells the build.
enum class FacilityOutcome {
    ready,
    end_process,  // this process must end now with status 0 (a second start handed over)
};

// A facility of the shell (single-instance guard, deep-link registrar, ...): initialised while
// the shell is built, in registration order, before the loop runs.
struct Facility {
    std::string name;
    std::function<Result<FacilityOutcome>(App& app)> init;
};

using SetupStep = std::function<Result<>(App& app)>;
using RunEventHandler = std::function<void(App& app, RunEvent event)>;

struct BuildOutcome {
    std::optional<App> app;  // none when a facility ended the start
    int exit_code = 0;       // the process's status when app is none
};

class AppBuilder {
public:
    AppBuilder& facility(Facility facility);
    // Registering a key twice is a programming error and aborts.
    AppBuilder& command(Command command);
    // Set-up steps run once, in order, when the loop is ready.
    AppBuilder& setup(SetupStep step);
    AppBuilder& on_run_event(RunEventHandler handler);

    // Builds the application on the backend and initialises the facilities in registration
    // order. An error is a facility's failure.
    Result<BuildOutcome> build(Context context, std::shared_ptr<Backend> backend,
                               std::vector<std::string> args);

private:
    std::vector<Facility> facilities_;
    std::vector<Command> commands_;
    std::vector<SetupStep> setup_;
    RunEventHandler run_event_handler_;
};

}  // namespace mvn::webshell
