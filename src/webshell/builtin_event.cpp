// plugin:event|* — how pages listen to and emit events (the page hears "deep-link://new-url"
// this way). Listeners belong to the calling window's current document.
#include <cctype>

#include "webshell/app_core.hpp"
#include "webshell/builtins.hpp"

namespace mvn::webshell {

namespace {

// Event names: letters, digits and "-", "/", ":", "_".
bool valid_event_name(const std::string& name) {
    // Each byte goes to std::isalnum as unsigned char so that bytes above 127 are not passed as
    // negative values; such bytes then fail the check.
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

// Returns null on success so callers can test `!ok` and hand the error on unchanged; it needs
// "event" already decoded as a string, which get_ref requires.
CommandResult check_name(const Json& args) {
    const auto& name = args["event"].get_ref<const std::string&>();
    if (!valid_event_name(name))
        return std::unexpected("invalid event name `" + name +
                               "`: only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed");
    return nullptr;
}

}  // namespace

void register_event_commands(CommandMap& commands) {
    commands["plugin:event|listen"] = {
        {{"event", JsonType::string}, {"handler", JsonType::integer}},
        [](App& app, const Json& args) -> CommandResult {
            if (auto ok = check_name(args); !ok) return ok;
            AppCore& core = core_of(app);
            // Ids come from one counter in the core, shared by all windows, and each listen takes
            // the next one.
            const ListenerId id = core.next_listener++;
            const Invocation& from = *app.invocation();
            // The listener records the calling window and its document, which ties it to that
            // window's current document.
            core.page_listeners.push_back({id, from.window_label, args["event"], args["handler"], from.document});
            return id;
        }};
    commands["plugin:event|unlisten"] = {
        {{"event", JsonType::string}, {"eventId", JsonType::integer}},
        [](App& app, const Json& args) -> CommandResult {
            const auto id = args["eventId"].get<ListenerId>();
            const auto& window = app.invocation()->window_label;
            // Only a listener of the calling window with this id is removed; the event member is
            // not compared, and an unknown id still returns null.
            std::erase_if(core_of(app).page_listeners,
                          [&](const PageListener& l) { return l.id == id && l.window_label == window; });
            return nullptr;
        }};
    commands["plugin:event|emit"] = {
        {{"event", JsonType::string}, {"payload", JsonType::any, true}},
        [](App& app, const Json& args) -> CommandResult {
            if (auto ok = check_name(args); !ok) return ok;
            // An absent payload was decoded as null, so emit receives null rather than a missing
            // value.
            app.emit(args["event"].get<std::string>(), args["payload"]);
            return nullptr;
        }};
    commands["plugin:event|emit_to"] = {
        {{"target", JsonType::any}, {"event", JsonType::string}, {"payload", JsonType::any, true}},
        [](App& app, const Json& args) -> CommandResult {
            if (auto ok = check_name(args); !ok) return ok;
            // The target is a label, or an object naming one ({"kind": ..., "label": ...}).
            const Json& target = args["target"];
            // For {"kind": "WebviewWindow", "label": "main"} this gives "main"; an object without
            // "label" yields null, which the next check rejects.
            const Json label = target.is_object() ? target.value("label", Json()) : target;
            if (!label.is_string()) return std::unexpected(std::string("invalid event target: expected a window label"));
            app.emit_to(label.get<std::string>(), args["event"].get<std::string>(), args["payload"]);
            return nullptr;
        }};
}

}  // namespace mvn::webshell
