#pragma once
// Page commands as the shell registers them: a key, the argument members the page must send
// with their JSON types, and a body. The command channel checks the caller's permission and
// decodes the arguments before the body runs, so a body only sees what it declared.
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace mvn::webshell {

using Json = nlohmann::json;

class App;

enum class JsonType { string, number, integer, boolean, object, array, any };

struct Arg {
    std::string name;  // the member of the page's argument object, matched by name
    JsonType type = JsonType::string;
    // An optional member may be absent or null; the body then sees null.
    bool optional = false;
};

// The page's call resolves with the value (null for commands without one) or is rejected with
// the message, which the page shows unchanged.
using CommandResult = std::expected<Json, std::string>;

// args: an object holding exactly the declared members, each of its declared type (optional
// ones possibly null). Runs on the main thread, one command at a time.
using CommandBody = std::function<CommandResult(App& app, const Json& args)>;

struct Command {
    // Bare name for the shell's own commands ("shell_notify"); "plugin:<group>|<command>" for
    // built-in and plug-in groups.
    std::string key;
    std::vector<Arg> args;
    CommandBody body;
};

// Where the command in progress came from; App::invocation() gives it to bodies that need it.
struct Invocation {
    std::string window_label;
    std::string webview_label;
    std::string page_url;
    // The document of the page that called (its page library's id for it), null when unknown.
    Json document;
};

}  // namespace mvn::webshell
