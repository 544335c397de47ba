#pragma once
// The page's side of the command channel: the scripts added to every top-level document, and
// the message formats between them and the core.
//
// Page to shell (one JSON text per message, posted with window.webkit.messageHandlers.mvn on
// WebKit and window.chrome.webview on WebView2):
//   {"key": K, "doc": D, "id": N, "cmd": "<command key>", "args": {...}}   a command call
//   {"key": K, "doc": D, "document": true}                                 a new document has started
// D is the document's own random id: call ids and handler ids restart in every document.
// Shell to page (a script the backend evaluates in the top-level document), for document D
// only; a document with another id ignores it:
//   window.__MVN_IPC__.reply({"id": N, "ok": true|false, "value": ..., "doc": D})
//   window.__MVN_IPC__.event({"handler": H, "event": {"event": name, "id": L, "payload": ...}, "doc": D})
#include <string>
#include <string_view>
#include <vector>

#include "webshell/command.hpp"

namespace mvn::webshell {

// The window shell's page library (window.__MVN_API__, holding the invoke key in a closure),
// then the autostart, deepLink, dialog, opener and updater members, in that order.
std::vector<std::string> page_api_scripts(const std::string& invoke_key);

// reply_call + {"id", "ok", "value", "doc"} + ");" and event_call + {"handler", "event", "doc"} + ");".
inline constexpr std::string_view reply_call = "window.__MVN_IPC__.reply(";
inline constexpr std::string_view event_call = "window.__MVN_IPC__.event(";
std::string reply_script(const Json& id, bool ok, const Json& value, const Json& document);
std::string event_script(const Json& handler, const Json& event, const Json& document);

}  // namespace mvn::webshell
