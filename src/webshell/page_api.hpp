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
#include <string>
#include <string_view>
#include <vector>

#include "webshell/command.hpp"

namespace mvn::webshell {

// The window shell's page library (window.__MVN_API__, holding the invoke key in a closure),
// then the autostart, deepLink, dialog, opener and updater members, in that order.
std::vector<std::string> page_api_scripts(const std::string& invoke_key);

// reply_call + {"id", "ok", "value"} + ");" and event_call + {"handler", "event"} + ");".
inline constexpr std::string_view reply_call = "window.__MVN_IPC__.reply(";
inline constexpr std::string_view event_call = "window.__MVN_IPC__.event(";
std::string reply_script(const Json& id, bool ok, const Json& value);
std::string event_script(const Json& handler, const Json& event);

}  // namespace mvn::webshell
