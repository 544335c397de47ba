/*
 * Builds the scripts injected into each page and the JavaScript statements the shell evaluates to
 * answer it. The library keeps the invoke key, the transport and the pending calls in a closure
 * and exposes only window.__MVN_API__; each call is posted as JSON with the key, a random
 * per-document id and a counter id. Replies and events come back through window.__MVN_IPC__, which
 * drops anything stamped with another document's id. The plugin scripts then hang frozen command
 * wrappers on the same object. The random ids stay below 2^53: words[0] * 2^21 plus the low 21
 * bits of words[1], so they are exact JavaScript integers.
 */
#include "webshell/page_api.hpp"

namespace mvn::webshell {

namespace {

// The page library. Everything the page must not reach (the key, the transport, the pending
// calls) lives in the closure; the page sees only window.__MVN_API__.
constexpr std::string_view library = R"js((() => {
  'use strict';
  if (window.__MVN_API__) return;
  const KEY = '@KEY@';
  const stringify = JSON.stringify;
  const transport = (() => {
    const webkit = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mvn;
    if (webkit) return webkit.postMessage.bind(webkit);
    const webview = window.chrome && window.chrome.webview;
    if (webview) return webview.postMessage.bind(webview);
    return null;
  })();
  // Only what was captured above touches the key: the message is an object without a
  // prototype, so nothing the page defines later (Object.prototype.toJSON, a "key" setter, a new
  // JSON.stringify) is called with it.
  const send = (body) => {
    if (!transport) throw new Error('the shell channel is not available');
    transport(stringify(body));
  };
  const pending = new Map();
  const handlers = new Map();
  let nextCall = 1;
  const randomId = () => {
    const words = new Uint32Array(2);
    crypto.getRandomValues(words);
    return words[0] * 0x200000 + (words[1] & 0x1fffff);
  };
  // This document's id: call and handler ids restart in every document, so what the shell
  // sends for another one (a reply that comes late, after a navigation) is not taken here.
  const DOC = randomId();
  const invoke = (cmd, args = {}) => new Promise((resolve, reject) => {
    const id = nextCall++;
    pending.set(id, { resolve, reject });
    try {
      send({ __proto__: null, key: KEY, doc: DOC, id, cmd, args });
    } catch (error) {
      pending.delete(id);
      reject(String((error && error.message) || error));
    }
  });
  Object.defineProperty(window, '__MVN_IPC__', {
    value: Object.freeze({
      reply(message) {
        if (message.doc !== DOC) return;
        const call = pending.get(message.id);
        if (!call) return;
        pending.delete(message.id);
        (message.ok ? call.resolve : call.reject)(message.value);
      },
      event(message) {
        if (message.doc !== DOC) return;
        const handler = handlers.get(message.handler);
        if (handler && handler.event === message.event.event) handler.callback(message.event);
      },
    }),
  });
  const listen = (event, callback) => {
    const handler = randomId();
    handlers.set(handler, { event, callback });
    return invoke('plugin:event|listen', { event, handler }).then(
      (eventId) => () => {
        handlers.delete(handler);
        return invoke('plugin:event|unlisten', { event, eventId });
      },
      (error) => {
        handlers.delete(handler);
        throw error;
      });
  };
  const once = (event, callback) => {
    let unlisten = null;
    const done = listen(event, (e) => {
      if (unlisten) unlisten();
      callback(e);
    });
    return done.then((fn) => (unlisten = fn));
  };
  window.__MVN_API__ = {
    invoke,
    event: Object.freeze({
      listen,
      once,
      emit: (event, payload = null) => invoke('plugin:event|emit', { event, payload }),
      emitTo: (target, event, payload = null) => invoke('plugin:event|emit_to', { target, event, payload }),
    }),
  };
  try {
    send({ __proto__: null, key: KEY, doc: DOC, document: true });
  } catch (error) {}
})();
)js";

// Three argument-less commands, frozen so the page cannot swap them after injection.
constexpr std::string_view autostart = R"js((() => {
  const api = window.__MVN_API__;
  if (!api) return;
  const invoke = api.invoke;
  api.autostart = Object.freeze({
    enable: () => invoke('plugin:autostart|enable'),
    disable: () => invoke('plugin:autostart|disable'),
    isEnabled: () => invoke('plugin:autostart|is_enabled'),
  });
})();
)js";

// onOpenUrl subscribes through the library's listen, so it resolves to an unlisten function, and
// the handler receives only the event's payload, not the whole event.
constexpr std::string_view deep_link = R"js((() => {
  const api = window.__MVN_API__;
  if (!api) return;
  const invoke = api.invoke;
  const listen = api.event.listen;
  api.deepLink = Object.freeze({
    getCurrent: () => invoke('plugin:deep-link|get_current'),
    isRegistered: (protocol) => invoke('plugin:deep-link|is_registered', { protocol }),
    register: (protocol) => invoke('plugin:deep-link|register', { protocol }),
    unregister: (protocol) => invoke('plugin:deep-link|unregister', { protocol }),
    onOpenUrl: (handler) => listen('deep-link://new-url', (event) => handler(event.payload)),
  });
})();
)js";

// message, ask and confirm are one command that differs only in buttons ('Ok', 'YesNo',
// 'OkCancel'); a missing title or kind (null or undefined) is sent as null, anything else as a
// string.
constexpr std::string_view dialog = R"js((() => {
  const api = window.__MVN_API__;
  if (!api) return;
  const invoke = api.invoke;
  const message = (text, options = {}, buttons = 'Ok') => invoke('plugin:dialog|message', {
    message: String(text),
    title: options.title == null ? null : String(options.title),
    kind: options.kind == null ? null : String(options.kind),
    buttons,
  });
  api.dialog = Object.freeze({
    message: (text, options) => message(text, options, 'Ok'),
    ask: (text, options) => message(text, options, 'YesNo'),
    confirm: (text, options) => message(text, options, 'OkCancel'),
    open: (options = {}) => invoke('plugin:dialog|open', { options }),
    save: (options = {}) => invoke('plugin:dialog|save', { options }),
  });
})();
)js";

// The second argument travels under the key "with" and defaults to null; url and path are always
// sent as strings.
constexpr std::string_view opener = R"js((() => {
  const api = window.__MVN_API__;
  if (!api) return;
  const invoke = api.invoke;
  api.opener = Object.freeze({
    openUrl: (url, openWith = null) => invoke('plugin:opener|open_url', { url: String(url), with: openWith }),
    openPath: (path, openWith = null) => invoke('plugin:opener|open_path', { path: String(path), with: openWith }),
    revealItemInDir: (path) => invoke('plugin:opener|reveal_item_in_dir', { path: String(path) }),
  });
})();
)js";

// check passes its options object as the command's arguments as they are; the other three wrap the
// resource id as { rid }.
constexpr std::string_view updater = R"js((() => {
  const api = window.__MVN_API__;
  if (!api) return;
  const invoke = api.invoke;
  api.updater = Object.freeze({
    check: (options = {}) => invoke('plugin:updater|check', options),
    download: (rid) => invoke('plugin:updater|download', { rid }),
    install: (rid) => invoke('plugin:updater|install', { rid }),
    downloadAndInstall: (rid) => invoke('plugin:updater|download_and_install', { rid }),
  });
})();
)js";

// Scripts carry JSON as JavaScript literals; ASCII-only output keeps U+2028/U+2029 and any
// invalid UTF-8 from the page from breaking them.
std::string literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

}  // namespace

// Returns the library followed by the plugin scripts, as separate sources, one per injected user
// script.
std::vector<std::string> page_api_scripts(const std::string& invoke_key) {
    std::string main(library);
    // 5 is the length of "@KEY@"; only the first occurrence is replaced, and the library holds
    // just one. The key lands unescaped between single quotes, so it must contain no quote,
    // backslash or line break.
    main.replace(main.find("@KEY@"), 5, invoke_key);
    // The library comes first: every plugin script reads window.__MVN_API__ and does nothing if it
    // is absent.
    return {main, std::string(autostart), std::string(deep_link), std::string(dialog), std::string(opener),
            std::string(updater)};
}

// Builds one statement: reply_call, then the reply as a JSON literal, then ");".
std::string reply_script(const Json& id, bool ok, const Json& value, const Json& document) {
    // The library drops the reply unless doc equals its own document id and id is still pending;
    // ok picks resolve or reject for value. So a reply for call 3 of an earlier document is
    // ignored after a navigation.
    return std::string(reply_call) + literal(Json{{"id", id}, {"ok", ok}, {"value", value}, {"doc", document}}) + ");";
}

// Builds the event statement in the same way as reply_script.
std::string event_script(const Json& handler, const Json& event, const Json& document) {
    // The library runs the callback only if doc matches, the handler id is registered, and the
    // handler's event name equals event.event.
    return std::string(event_call) + literal(Json{{"handler", handler}, {"event", event}, {"doc", document}}) + ");";
}

}  // namespace mvn::webshell
