#pragma once
// Playing the page in tests: the command requests a page sends, and the replies and events
// the shell's scripts carry back, in the formats of webshell/page_api.hpp.
#include <optional>
#include <string>
#include <string_view>

#include "webshell/page_api.hpp"

namespace mvn::webshell {

struct PageReply {
    Json id;
    bool ok = false;
    Json value;
    Json document;  // the document it is for (null: none named)
};
std::optional<PageReply> parse_reply_script(std::string_view script);

struct PageEvent {
    Json handler;
    Json event;  // {"event", "id", "payload"}
    Json document;
};
std::optional<PageEvent> parse_event_script(std::string_view script);

// The invoke key held by the page library script, if this is that script.
std::optional<std::string> find_invoke_key(std::string_view script);

// A call as the page library sends it; document: the sending document's id (null: none).
std::string request_body(std::string_view invoke_key, const Json& id, std::string_view command, const Json& args,
                         const Json& document = nullptr);

}  // namespace mvn::webshell
