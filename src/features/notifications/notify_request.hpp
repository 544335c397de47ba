#pragma once
// A notification as the page asks for it, and the checks it must pass before the rate gate.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mvn::notifications {

struct NotifyRequest {
    std::string title;                     // shown as given; white space counts
    std::string body;                      // may be empty; never trimmed
    std::optional<std::string> canonical;  // object reference /o/<kind>/<id>..., or none
};

inline constexpr std::string_view title_message = "标题为空或超长（≤100 字符）";
inline constexpr std::string_view body_message = "正文超长（≤400 字符）";
inline constexpr std::string_view canonical_message =
    "canonical 必须是 /o/<kind>/<id> 形式的对象引用";

inline constexpr std::size_t max_title_chars = 100;
inline constexpr std::size_t max_body_chars = 400;
inline constexpr std::size_t max_canonical_bytes = 512;

// Not blank once Unicode white space is trimmed, and at most 100 characters as given.
bool title_ok(std::string_view title);
// At most 400 characters.
bool body_ok(std::string_view body);
// "/o/" then at least two non-empty segments joined by "/", at most 512 bytes, only ASCII
// letters, digits and "-._~/", never "..".
bool canonical_ok(std::string_view canonical);

// The message of the first check the request fails, in the order title, body, reference.
std::expected<void, std::string_view> check_request(const NotifyRequest& request);

}  // namespace mvn::notifications
