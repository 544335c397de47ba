/*
 * Turns the scripts the shell evaluates in a page back into the replies and events they carry,
 * pulls the invoke key out of the page library script, and builds the request body a page sends.
 * Both parsers share parse_call, so a script counts only when it is the expected call prefix, a
 * JSON object and a closing ");", nothing more.
 */
#include "webshell/page_play.hpp"

namespace mvn::webshell {

namespace {

// The page library keeps the key in a constant of its closure.
constexpr std::string_view key_marker = "const KEY = '";

std::optional<Json> parse_call(std::string_view script, std::string_view prefix) {
    constexpr std::string_view suffix = ");";
    if (!script.starts_with(prefix) || !script.ends_with(suffix)) return std::nullopt;
    script.remove_prefix(prefix.size());
    script.remove_suffix(suffix.size());
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing, so a script that merely looks like a call yields nullopt.
    auto value = Json::parse(script, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<PageReply> parse_reply_script(std::string_view script) {
    auto call = parse_call(script, reply_call);
    // A reply needs a boolean "ok". A missing "id" or "value" reads as null, and "doc" defaults to
    // null, meaning no document is named.
    if (!call || !call->contains("ok") || !(*call)["ok"].is_boolean()) return std::nullopt;
    return PageReply{(*call)["id"], (*call)["ok"].get<bool>(), (*call)["value"], call->value("doc", Json())};
}

std::optional<PageEvent> parse_event_script(std::string_view script) {
    auto call = parse_call(script, event_call);
    if (!call) return std::nullopt;
    return PageEvent{(*call)["handler"], (*call)["event"], call->value("doc", Json())};
}

std::optional<std::string> find_invoke_key(std::string_view script) {
    auto at = script.find(key_marker);
    if (at == std::string_view::npos) return std::nullopt;
    auto start = at + key_marker.size();
    auto end = script.find('\'', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(script.substr(start, end - start));
}

std::string request_body(std::string_view invoke_key, const Json& id, std::string_view command, const Json& args,
                         const Json& document) {
    Json body{{"key", invoke_key}, {"id", id}, {"cmd", command}, {"args", args}};
    // A null document leaves "doc" out entirely, as for a page that has not announced itself
    // through start_document.
    if (!document.is_null()) body["doc"] = document;
    return body.dump();
}

}  // namespace mvn::webshell
