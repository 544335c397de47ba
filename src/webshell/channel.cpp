// The page command channel: every message a page sends passes the invoke key, then the
// permission gate, then argument decoding, and only then reaches a command body. Commands run
// one at a time on the main thread; a call that arrives while one runs (a dialog's nested loop
// lets pages keep talking) waits until that command has finished. Every call names the document
// that made it; its answer goes only to that document, never to the one that replaced it.
#include <random>

#include "util/diagnostic.hpp"
#include "webshell/app_core.hpp"
#include "webshell/args.hpp"

namespace mvn::webshell {

namespace {

bool same_key(const Json& given, const std::string& key) {
    if (!given.is_string()) return false;
    const auto& text = given.get_ref<const std::string&>();
    if (text.size() != key.size()) return false;
    unsigned char diff = 0;  // no early exit: the comparison's time says nothing about the key
    for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(text[i] ^ key[i]);
    return diff == 0;
}

std::string printable(const Json& value) {
    std::string text = value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', true, Json::error_handler_t::replace);
    if (text.size() > 80) text = text.substr(0, 80) + "…";
    return text;
}

}  // namespace

std::string make_invoke_key() {
    std::random_device entropy;
    std::string key;
    constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = entropy();
        for (int j = 0; j < 8; ++j, word >>= 4) key += hex[word & 0xf];
    }
    return key;
}

bool AppCore::shows_document(std::string_view window_label, const Json& document) const {
    const auto shown = window_documents.find(window_label);
    return shown == window_documents.end() || shown->second == document;
}

void AppCore::receive_page_message(const App& app, PageMessage message) {
    Json body = Json::parse(message.body, nullptr, false);
    if (!body.is_object() || !same_key(body.value("key", Json()), invoke_key)) {
        // Not from our page library (a frame, or a script that never saw the key): no answer.
        const Json cmd = body.is_object() ? body.value("cmd", Json()) : Json();
        util::write_diagnostic("已丢弃未携带有效调用密钥的页面请求：窗口 " + message.window_label + "，命令 " +
                               printable(cmd));
        return;
    }
    const auto document = body.find("document");
    if (document != body.end() && document->is_boolean() && document->get<bool>()) {
        // A new document replaced the window's page, at once even while a command runs: its
        // predecessor's listeners are gone, and so is every answer still owed to it.
        std::erase_if(page_listeners, [&](const PageListener& l) { return l.window_label == message.window_label; });
        window_documents[message.window_label] = body.value("doc", Json());
        return;
    }
    waiting_calls.push_back({std::move(message), std::move(body)});
    if (dispatching) return;
    dispatching = true;
    while (!waiting_calls.empty()) {
        PendingCall call = std::move(waiting_calls.front());
        waiting_calls.pop_front();
        dispatch(app, call);
    }
    dispatching = false;
}

void AppCore::dispatch(const App& app, const PendingCall& call) {
    const PageMessage& from = call.from;
    // Every member is read by its type: a page may send anything, and a member of another type
    // than expected is the same as a missing one.
    const Json doc = call.body.value("doc", Json());
    const Json id = call.body.value("id", Json());
    if (!id.is_number_unsigned()) {
        util::write_diagnostic("页面请求格式无效：窗口 " + from.window_label + " 的请求没有编号");
        return;
    }
    const CommandResult result = [&]() -> CommandResult {
        const Json& cmd = call.body.value("cmd", Json());
        if (!cmd.is_string()) return std::unexpected(std::string("invalid command request: \"cmd\" must be a string"));
        const std::string& key = cmd.get_ref<const std::string&>();
        if (context.acl.denied.contains(key)) return std::unexpected("Command " + key + " not allowed by ACL");
        auto registered = commands.find(key);
        if (key.starts_with("plugin:") && !context.acl.known.contains(key) && registered == commands.end())
            return std::unexpected("Command " + key + " not found");
        const auto page_url = util::parse_url(from.page_url);
        const boost::urls::url_view page_view = page_url ? boost::urls::url_view(*page_url) : boost::urls::url_view();
        const Caller caller{from.window_label, from.webview_label, page_url ? &page_view : nullptr};
        if (applicable_grants(context.acl, key, caller, frontend_base).empty())
            return std::unexpected("Command " + key + " not allowed by ACL");
        if (registered == commands.end() || !registered->second.body)
            return std::unexpected("Command " + key + " is not available in this shell");
        auto args = decode_args(key, registered->second.args, call.body.value("args", Json::object()));
        if (!args) return std::unexpected(args.error());
        invocation = Invocation{from.window_label, from.webview_label, from.page_url, doc};
        App self = app;
        CommandResult outcome;
        try {
            outcome = registered->second.body(self, *args);
        } catch (const std::exception& e) {
            // A body's bug must not take the shell down; the page gets the failure.
            util::write_diagnostic("命令执行异常：" + key + " " + e.what());
            outcome = std::unexpected("Command " + key + " failed: " + e.what());
        }
        invocation.reset();
        return outcome;
    }();
    auto window = windows.find(from.window_label);
    if (window == windows.end()) return;  // the window went away meanwhile: nobody to answer
    // The caller's document is gone (the page navigated while the command ran or waited): its
    // call died with it, and the id may be a live call of the new document's.
    if (!shows_document(from.window_label, doc)) return;
    window->second->eval_in_page(result ? reply_script(id, true, *result, doc)
                                        : reply_script(id, false, result.error(), doc));
}

void AppCore::emit_now(const App& app, const std::string* only_window, std::string_view event, const Json& payload) {
    // Listeners may listen or unlisten while we call them: walk a snapshot.
    const auto natives = native_listeners;
    for (const auto& listener : natives)
        if (listener.event == event) listener.handler(payload);
    (void)app;
    const auto pages = page_listeners;
    for (const auto& listener : pages) {
        if (listener.event != event || (only_window && listener.window_label != *only_window)) continue;
        auto window = windows.find(listener.window_label);
        if (window == windows.end() || !shows_document(listener.window_label, listener.document)) continue;
        window->second->eval_in_page(event_script(
            listener.handler, Json{{"event", listener.event}, {"id", listener.id}, {"payload", payload}}, listener.document));
    }
}

}  // namespace mvn::webshell
