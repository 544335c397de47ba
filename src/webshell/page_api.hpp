#pragma once
// The page's side of the command channel: the scripts added to every top-level document, and
// the message formats between them and the core.
//
// Page to shell (one JSON text per message, posted with window.webkit.messageHandlers.mvn on
// WebKit and window.chrome.webview on WebView2):
//   {"key": K, "id": N, "cmd": "<command key>", "args": {...}}   a command call
//   {"key": K, "document": true}                                 a new document has started
// Shell to page (a script the backend evaluates in the top-level document):
//   window.__MVN_IPC__.reply({"id": N, "ok": true|false, "value": ...})
//   window.__MVN_IPC__.event({"handler": H, "event": {"event": name, "id": L, "payload": ...}})
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/command.hpp"

namespace mvn::webshell {

// The window shell's page library (window.__MVN_API__, holding the invoke key in a closure),
// then the autostart, deepLink, dialog, opener and updater members, in that order.
std::vector<std::string> page_api_scripts(const std::string& invoke_key);

std::string reply_script(const Json& id, bool ok, const Json& value);
std::string event_script(const Json& handler, const Json& event);

// For tests that play the page.
struct PageReply {
    Json id;
    bool ok = false;
    Json value;
};
std::optional<PageReply> parse_reply_script(std::string_view script);
struct PageEvent {
    Json handler;
    Json event;  // {"event", "id", "payload"}
};
std::optional<PageEvent> parse_event_script(std::string_view script);
// The invoke key held by the page library script, if this is that script.
std::optional<std::string> find_invoke_key(std::string_view script);
std::string request_body(std::string_view invoke_key, const Json& id, std::string_view command, const Json& args);

}  // namespace mvn::webshell
