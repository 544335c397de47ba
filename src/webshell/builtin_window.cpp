// plugin:window|* and plugin:webview|* — what the page may ask about the shell's windows (and
// the maximize toggle of a drag region's double click). Each window holds one webview with the
// window's label, filling its inner area.
#include "webshell/builtins.hpp"

namespace mvn::webshell {

namespace {

// Fixed JSON shapes the page receives for positions, sizes and monitors: {"x","y"},
// {"width","height"} and a monitor object nesting both plus "scaleFactor".
Json position(const PhysicalPosition& p) { return {{"x", p.x}, {"y", p.y}}; }
Json size(const PhysicalSize& s) { return {{"width", s.width}, {"height", s.height}}; }
Json monitor(const MonitorInfo& m) {
    return {{"name", m.name}, {"position", position(m.position)}, {"size", size(m.size)}, {"scaleFactor", m.scale_factor}};
}

// The window a query names with its "label" member, else the caller's.
std::expected<std::shared_ptr<Window>, std::string> target(App& app, const Json& args) {
    // An absent label was decoded as null, so that case falls back to the window that sent the
    // command.
    const std::string label = args["label"].is_string() ? args["label"].get<std::string>() : app.invocation()->window_label;
    if (auto window = app.window(label)) return window;
    return std::unexpected("window not found: " + label);
}

// Wraps an answer that reads one WindowInfo into a command body: find the window, ask the backend
// for info(), then answer; a lookup or info() error goes to the page unchanged, so a backend
// without info() reports not_supported_by_backend.
template <class Answer>
CommandBody window_query(Answer answer) {
    return [answer](App& app, const Json& args) -> CommandResult {
        auto window = target(app, args);
        if (!window) return std::unexpected(window.error());
        auto info = (*window)->info();
        if (!info) return std::unexpected(info.error());
        return answer(*info);
    };
}

// One optional string argument, shared by every command that can name another window.
const std::vector<Arg> label_arg{{"label", JsonType::string, true}};

CommandResult mobile_only(App&, const Json&) {
    return std::unexpected(std::string("only available on mobile platforms"));
}

// The window list, the state of one window, and the maximize toggle.
void register_window_queries(CommandMap& commands) {
    // Captures commands by reference, so it may only be called inside this function while the map
    // is alive.
    auto query = [&](const char* name, auto answer) {
        commands[std::string("plugin:window|") + name] = {label_arg, window_query(answer)};
    };
    commands["plugin:window|get_all_windows"] = {{}, [](App& app, const Json&) -> CommandResult {
        Json labels = Json::array();
        // Labels come in the order app.windows() returns them.
        for (auto& window : app.windows()) labels.push_back(window->label());
        return labels;
    }};
    commands["plugin:window|is_visible"] = {label_arg, [](App& app, const Json& args) -> CommandResult {
        auto window = target(app, args);
        if (!window) return std::unexpected(window.error());
        return (*window)->is_visible();
    }};
    query("title", [](const WindowInfo& i) -> Json { return i.title; });
    query("inner_position", [](const WindowInfo& i) { return position(i.inner_position); });
    query("outer_position", [](const WindowInfo& i) { return position(i.outer_position); });
    query("inner_size", [](const WindowInfo& i) { return size(i.inner_size); });
    query("outer_size", [](const WindowInfo& i) { return size(i.outer_size); });
    query("scale_factor", [](const WindowInfo& i) -> Json { return i.scale_factor; });
    query("is_focused", [](const WindowInfo& i) -> Json { return i.focused; });
    query("is_maximized", [](const WindowInfo& i) -> Json { return i.maximized; });
    query("is_minimized", [](const WindowInfo& i) -> Json { return i.minimized; });
    query("is_fullscreen", [](const WindowInfo& i) -> Json { return i.fullscreen; });
    query("is_decorated", [](const WindowInfo& i) -> Json { return i.decorated; });
    query("is_resizable", [](const WindowInfo& i) -> Json { return i.resizable; });
    query("is_closable", [](const WindowInfo& i) -> Json { return i.closable; });
    query("is_minimizable", [](const WindowInfo& i) -> Json { return i.minimizable; });
    query("is_maximizable", [](const WindowInfo& i) -> Json { return i.maximizable; });
    query("is_always_on_top", [](const WindowInfo& i) -> Json { return i.always_on_top; });
    query("is_enabled", [](const WindowInfo& i) -> Json { return i.enabled; });
    // Null when the desktop gives no theme.
    query("theme", [](const WindowInfo& i) -> Json { return i.theme ? Json(*i.theme) : Json(); });
    query("current_monitor", [](const WindowInfo& i) { return i.monitor ? monitor(*i.monitor) : Json(); });
    commands["plugin:window|internal_toggle_maximize"] = {label_arg, [](App& app, const Json& args) -> CommandResult {
        auto window = target(app, args);
        if (!window) return std::unexpected(window.error());
        // Only a resizable, maximizable window toggles; anything else is left as it is.
        if (auto info = (*window)->info(); info && (!info->resizable || !info->maximizable)) return nullptr;
        if (auto done = (*window)->toggle_maximize(); !done) return std::unexpected(done.error());
        return nullptr;
    }};
    commands["plugin:window|activity_name"] = {label_arg, mobile_only};
    commands["plugin:window|scene_identifier"] = {label_arg, mobile_only};
}

// The screens and the pointer, from the backend.
void register_monitor_commands(CommandMap& commands) {
    commands["plugin:window|available_monitors"] = {{}, [](App& app, const Json&) -> CommandResult {
        // The backend lists the primary monitor first, which primary_monitor below relies on.
        auto all = core_of(app).backend->monitors();
        if (!all) return std::unexpected(all.error());
        Json list = Json::array();
        for (auto& m : *all) list.push_back(monitor(m));
        return list;
    }};
    commands["plugin:window|primary_monitor"] = {{}, [](App& app, const Json&) -> CommandResult {
        auto all = core_of(app).backend->monitors();
        if (!all) return std::unexpected(all.error());
        // An empty monitor list yields null rather than an error.
        return all->empty() ? Json() : monitor(all->front());
    }};
    commands["plugin:window|monitor_from_point"] = {
        {{"x", JsonType::number}, {"y", JsonType::number}}, [](App& app, const Json& args) -> CommandResult {
            auto all = core_of(app).backend->monitors();
            if (!all) return std::unexpected(all.error());
            // Each monitor covers a half-open rectangle, so a monitor at (0,0) sized 1920×1080
            // contains x = 1919 but not x = 1920, which falls to the next one; the first match
            // wins and no match gives null.
            const double x = args["x"], y = args["y"];
            for (auto& m : *all)
                if (x >= m.position.x && x < m.position.x + m.size.width && y >= m.position.y &&
                    y < m.position.y + m.size.height)
                    return monitor(m);
            return nullptr;
        }};
    commands["plugin:window|cursor_position"] = {{}, [](App& app, const Json&) -> CommandResult {
        auto at = core_of(app).backend->cursor_position();
        if (!at) return std::unexpected(at.error());
        return position(*at);
    }};
}

// The one web view of each window.
void register_webview_commands(CommandMap& commands) {
    commands["plugin:webview|get_all_webviews"] = {{}, [](App& app, const Json&) -> CommandResult {
        Json list = Json::array();
        // Each window's single webview carries the window's own label.
        for (auto& window : app.windows()) list.push_back({{"windowLabel", window->label()}, {"label", window->label()}});
        return list;
    }};
    commands["plugin:webview|webview_position"] = {label_arg, window_query([](const WindowInfo&) {
        // Always (0,0), yet the window must still exist and info() must succeed, or the error is
        // returned instead.
        return position({});  // the webview fills the window from its inner origin
    })};
    // The webview size is the window's inner size, since the webview fills the inner area.
    commands["plugin:webview|webview_size"] = {label_arg, window_query([](const WindowInfo& i) { return size(i.inner_size); })};
    commands["plugin:webview|internal_toggle_devtools"] = {label_arg, [](App& app, const Json& args) -> CommandResult {
        auto window = target(app, args);
        if (!window) return std::unexpected(window.error());
        if (auto done = (*window)->toggle_devtools(); !done) return std::unexpected(done.error());
        return nullptr;
    }};
}

}  // namespace

// All three groups write into the same map, which the caller passes in.
void register_window_commands(CommandMap& commands) {
    register_window_queries(commands);
    register_monitor_commands(commands);
    register_webview_commands(commands);
}

}  // namespace mvn::webshell
