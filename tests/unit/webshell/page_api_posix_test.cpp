// The page library as a page runs it: the real scripts in Node.js with a stand-in transport,
// answered by the core's own reply and event scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "webshell/page_api.hpp"

namespace {

using namespace mvn::webshell;

// Writes the script to a temporary file named after the process id, runs node on it with stderr
// merged into stdout, reads all output and removes the file. If popen fails the output stays
// empty, and the caller's parse then fails.
std::string run_node(const std::string& script) {
    const auto path = std::filesystem::temp_directory_path() / ("mvn-page-api-" + std::to_string(::getpid()) + ".js");
    std::ofstream(path) << script;
    std::string out;
    if (FILE* p = popen(("node " + path.string() + " 2>&1").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    std::filesystem::remove(path);
    return out;
}

// JSON text of a string is also a valid JavaScript string literal, so generated scripts can be
// embedded and passed to eval.
std::string js_string(const std::string& text) { return Json(text).dump(); }

// transport: the prelude line that installs the platform's message channel.
Json run_page(const std::string& key, const std::string& transport) {
    // The script has sent collect every message, installs the transport, loads the library, then
    // drives the API. The calls get ids 1 for name, 2 for the updater check and 3 for listen.
    // "DOC" and "HANDLER" go into the reply and event scripts as JSON strings, and mine() and
    // replace() swap them for the page's real document id and handler number. The reply and event
    // for document 1 and the event named other must be ignored. Reply 3 answers 17, which unlisten
    // then sends as eventId.
    std::string script = "globalThis.window = globalThis;\nconst sent = [];\n" + transport + "\n";
    for (auto& s : page_api_scripts(key)) script += s + "\n";
    script += R"js(
const out = { sent };
(async () => {
  const api = window.__MVN_API__;
  out.members = Object.keys(api).sort();
  out.pluginMembers = ['autostart', 'deepLink', 'dialog', 'opener', 'updater'].map((m) => typeof api[m]);
  const name = api.invoke('plugin:app|name');
  const refused = api.invoke('plugin:updater|check');
  const listening = api.deepLink.onOpenUrl((urls) => { out.heard = urls; });
  await Promise.resolve();
  // What the shell sends names the document it is for; the document's own id is in its messages.
  const mine = (script) => script.replaceAll('"DOC"', String(sent[0].doc));
  eval()js" + js_string(reply_script(1, true, "another document's answer", 1)) + R"js();
  eval(mine()js" + js_string(reply_script(1, true, "Murmelvane", "DOC")) + R"js());
  eval(mine()js" + js_string(reply_script(2, false, "Command plugin:updater|check not allowed by ACL", "DOC")) + R"js());
  eval(mine()js" + js_string(reply_script(3, true, 17, "DOC")) + R"js());
  out.name = await name;
  try { await refused; } catch (e) { out.refusal = e; }
  const unlisten = await listening;
  const handler = sent.find((m) => m.cmd === 'plugin:event|listen').args.handler;
  eval(mine()js" + js_string(event_script("HANDLER", {{"event", "deep-link://new-url"}, {"id", 17}, {"payload", {"murmelvane://o/chat/42"}}}, "DOC")) +
              R"js(.replace('"HANDLER"', String(handler))));
  eval()js" + js_string(event_script("HANDLER", {{"event", "deep-link://new-url"}, {"id", 17}, {"payload", {"murmelvane://o/elsewhere"}}}, 1)) +
              R"js(.replace('"HANDLER"', String(handler)));
  eval(mine()js" + js_string(event_script("HANDLER", {{"event", "other"}, {"id", 17}, {"payload", 1}}, "DOC")) +
              R"js(.replace('"HANDLER"', String(handler))));
  unlisten();
  try { window.__MVN_IPC__ = null; } catch (e) {}
  out.ipcKept = window.__MVN_IPC__ !== null;
  out.sources = [api.invoke, api.event.listen, api.event.emit, api.deepLink.onOpenUrl].map(String).join('\n');
  console.log(JSON.stringify(out));
})();
)js";
    // Parsing does not throw; output that is not JSON gives a discarded value, reported with the
    // raw output.
    const std::string output = run_node(script);
    auto result = Json::parse(output, nullptr, false);
    EXPECT_FALSE(result.is_discarded()) << output;
    return result;
}

// Runs the page once per transport. The five messages are the document start, the name call (id
// 1), the updater check, listen and unlisten. Only the first link reaches the handler, and
// overwriting __MVN_IPC__ must not remove it.
TEST(PageApi, InvokesEventsAndPluginMembersThroughEitherTransport) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::pair<const char*, std::string> transports[] = {
        {"WebKit", "window.webkit = { messageHandlers: { mvn: { postMessage(t) { sent.push(JSON.parse(t)); } } } };"},
        {"WebView2", "window.chrome = { webview: { postMessage(t) { sent.push(JSON.parse(t)); } } };"},
    };
    for (auto& [name, transport] : transports) {
        SCOPED_TRACE(name);
        const Json out = run_page(key, transport);
        ASSERT_TRUE(out.is_object());
        // The members were sorted in the script before being reported.
        EXPECT_EQ(out["members"], (Json{"autostart", "deepLink", "dialog", "event", "invoke", "opener", "updater"}));
        EXPECT_EQ(out["pluginMembers"], (Json{"object", "object", "object", "object", "object"}));
        EXPECT_EQ(out["name"], "Murmelvane");
        EXPECT_EQ(out["refusal"], "Command plugin:updater|check not allowed by ACL");
        // Once: neither the other event nor one for another document is its.
        EXPECT_EQ(out["heard"], Json{"murmelvane://o/chat/42"});
        EXPECT_TRUE(out["ipcKept"].get<bool>());
        // Every message carries the key; the first says a document started.
        const Json& sent = out["sent"];
        ASSERT_EQ(sent.size(), 5u) << sent;
        for (auto& m : sent) EXPECT_EQ(m["key"], key);
        // ... and the document's id, the same in each.
        for (auto& m : sent) EXPECT_EQ(m["doc"], sent[0]["doc"]);
        EXPECT_TRUE(sent[0]["doc"].is_number_integer());
        EXPECT_EQ(sent[0]["document"], true);
        EXPECT_EQ(sent[1]["cmd"], "plugin:app|name");
        EXPECT_EQ(sent[1]["id"], 1);
        EXPECT_EQ(sent[3]["cmd"], "plugin:event|listen");
        EXPECT_EQ(sent[3]["args"]["event"], "deep-link://new-url");
        EXPECT_TRUE(sent[3]["args"]["handler"].is_number_integer());
        EXPECT_EQ(sent[4]["cmd"], "plugin:event|unlisten");
        EXPECT_EQ(sent[4]["args"]["eventId"], 17);
        // The key lives in the closure only: no function the page can read shows it.
        EXPECT_EQ(out["sources"].get<std::string>().find(key), std::string::npos);
    }
}

// With neither the WebKit nor the WebView2 transport present, invoke rejects with a plain message
// string.
TEST(PageApi, WithoutATransportCallsRejectWithAMessage) {
    std::string script = "globalThis.window = globalThis;\n";
    for (auto& s : page_api_scripts("k")) script += s + "\n";
    script += "window.__MVN_API__.invoke('shell_notify').catch((e) => console.log(JSON.stringify(e)));\n";
    EXPECT_EQ(run_node(script), "\"the shell channel is not available\"\n");
}

// Scripts of the page run after the library and may change every global it did not capture.
// Whatever they define, they never see the key, and the messages still reach the shell whole.
TEST(PageApi, AHostilePageNeverSeesTheKey) {
    // After the library loads, the page replaces toJSON, a key setter, JSON.stringify, an id
    // setter and Function.prototype.bind, and reassigns postMessage on the handler object; seen
    // gathers whatever those hooks observe. parse is captured before the library loads, so sent
    // still parses with the original JSON.parse. The key must never appear in seen, and the
    // original handler must still receive every message whole.
    const std::string key = "fedcba9876543210fedcba9876543210";
    std::string script = "globalThis.window = globalThis;\nconst sent = [];\nconst parse = JSON.parse;\n"
                         "window.webkit = { messageHandlers: { mvn: { postMessage(t) { sent.push(parse(t)); } } } };\n";
    for (auto& s : page_api_scripts(key)) script += s + "\n";
    script += R"js(
const seen = [];
const look = (value) => { try { seen.push(String(value && value.key), String(value)); } catch (e) {} };
Object.prototype.toJSON = function (name) { look(this); return this; };
Object.defineProperty(Object.prototype, 'key', { set(v) { seen.push(String(v)); }, get() { return undefined; }, configurable: true });
const original = JSON.stringify;
JSON.stringify = function (value, ...rest) { look(value); return original.call(JSON, value, ...rest); };
Object.defineProperty(Object.prototype, 'id', { set(v) { look(this); }, configurable: true });
Function.prototype.bind = function () { look(this); return this; };
window.webkit.messageHandlers.mvn.postMessage = (t) => seen.push(t);
const api = window.__MVN_API__;
api.invoke('plugin:app|name', { a: 1 });
api.invoke('shell_notify', { toJSON() { look(this); return { title: 't' }; } });
api.event.emit('x', [1, { y: 2 }]);
console.log(original({ seen: seen.join('\n'), sent }));
)js";
    const std::string output = run_node(script);
    const Json out = Json::parse(output, nullptr, false);
    ASSERT_TRUE(out.is_object()) << output;
    // seen is joined into one string, so a single search covers every value the hooks saw.
    EXPECT_EQ(out["seen"].get<std::string>().find(key), std::string::npos) << out["seen"];
    const Json& sent = out["sent"];
    ASSERT_EQ(sent.size(), 4u) << sent;  // the document message, then the three calls
    for (auto& m : sent) EXPECT_EQ(m["key"], key);
    EXPECT_EQ(sent[1]["cmd"], "plugin:app|name");
    EXPECT_EQ(sent[1]["args"], (Json{{"a", 1}}));
    // The argument object's own toJSON result is what reaches the shell.
    EXPECT_EQ(sent[2]["args"], (Json{{"title", "t"}}));
    // Nested values in an emitted payload arrive intact despite the patched globals.
    EXPECT_EQ(sent[3]["args"]["payload"], (Json{1, {{"y", 2}}}));
}

}  // namespace
