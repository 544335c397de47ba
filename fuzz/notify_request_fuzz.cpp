// The notification request checks: an accepted request has a title that is not blank and at
// most 100 characters, a body of at most 400, and a reference that opens a route under /o/.
#include "check.hpp"
#include "features/main_window/route.hpp"
#include "features/notifications/notify_request.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mvn::notifications;
    std::string_view text = as_text(data, size);
    // title NUL body NUL canonical (no second NUL: no reference)
    const auto [title, rest] = split_input(text);
    const auto [body, canonical] = split_input(rest);
    NotifyRequest request{std::string(title), std::string(body), std::nullopt};
    if (rest.find('\0') != std::string_view::npos) request.canonical = std::string(canonical);
    const auto checked = check_request(request);
    if (!checked) {
        FUZZ_CHECK(!checked.error().empty());
        return 0;
    }
    FUZZ_CHECK(!mvn::util::trim_white_space(request.title).empty());
    FUZZ_CHECK(mvn::util::scalar_count(request.title) <= max_title_chars);
    FUZZ_CHECK(mvn::util::scalar_count(request.body) <= max_body_chars);
    if (request.canonical) {
        FUZZ_CHECK(mvn::main_window::is_route(*request.canonical));
        const auto opened = mvn::main_window::route_url("https://app.murmelvane.com/", *request.canonical);
        // The reference as the browser reads it ("." segments resolved), nothing encoded.
        FUZZ_CHECK(opened && *opened == "https://app.murmelvane.com" + mvn::util::resolve_dot_segments(*request.canonical));
    }
    return 0;
}
