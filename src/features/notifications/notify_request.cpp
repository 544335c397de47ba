/*
 * Validates a page's notification request field by field; check_request runs the three checks in a
 * fixed order and returns the message of the first field that fails.
 */
#include "features/notifications/notify_request.hpp"

#include "util/utf8.hpp"

namespace mvn::notifications {

bool title_ok(std::string_view title) {
    // The emptiness test uses the trimmed title but the length limit uses the untrimmed one, so
    // leading and trailing spaces count toward the 100.
    return !util::trim_white_space(title).empty() && util::scalar_count(title) <= max_title_chars;
}

bool body_ok(std::string_view body) { return util::scalar_count(body) <= max_body_chars; }

namespace {

bool reference_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '/' || c == '_' || c == '~';
}

}  // namespace

bool canonical_ok(std::string_view canonical) {
    // The size test comes first, so the scans below cover at most 512 bytes.
    if (canonical.size() > max_canonical_bytes || canonical.empty()) return false;
    if (canonical.find("..") != std::string_view::npos) return false;
    for (char c : canonical)
        if (!reference_char(c)) return false;
    constexpr std::string_view prefix = "/o/";
    if (!canonical.starts_with(prefix)) return false;

    std::string_view rest = canonical.substr(prefix.size());
    std::size_t segments = 0;
    // Counts the slash-separated segments after the prefix and rejects any empty one: /o/note/42
    // gives two and passes, /o/note gives one and fails, and /o/note/ or /o/note//42 fail on the
    // empty segment.
    for (;;) {
        const auto slash = rest.find('/');
        if (rest.substr(0, slash).empty()) return false;
        ++segments;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return segments >= 2;
}

std::expected<void, std::string_view> check_request(const NotifyRequest& request) {
    if (!title_ok(request.title)) return std::unexpected(title_message);
    if (!body_ok(request.body)) return std::unexpected(body_message);
    if (request.canonical && !canonical_ok(*request.canonical))
        return std::unexpected(canonical_message);
    return {};
}

}  // namespace mvn::notifications
