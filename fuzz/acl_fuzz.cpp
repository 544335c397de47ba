// The permission check with arbitrary pages: input is "<command key> NUL <page URL> NUL <window
// label>". In the release variant only the web origin's own pages (any path, query and
// fragment) in the main window get anything; in the development variant the development URL's
// pages, and the web origin's pages for the shell's four commands only.
#include "check.hpp"
#include "webshell/acl.hpp"
#include "webshell/context_data.hpp"

namespace {

using namespace mvn::webshell;

const Acl& acl() {
    static const Acl table = *load_acl(context_data().acl);
    return table;
}

bool shell_command(std::string_view key) {
    return key == "shell_notify" || key == "shell_bridge_start" || key == "shell_bridge_stop" ||
           key == "shell_bridge_status";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [key, rest] = split_input(as_text(data, size));
    const auto [page, label] = split_input(rest);
    const auto url = mvn::util::parse_url(page);
    if (!url) return 0;
    const boost::urls::url_view view(*url);
    const Caller caller{label, label, &view};
    const std::string origin = mvn::util::url_origin(view);

    const auto release_base = *mvn::util::parse_url("https://app.murmelvane.com/");
    if (!applicable_grants(acl(), key, caller, release_base).empty()) {
        FUZZ_CHECK(origin == "https://app.murmelvane.com");
        FUZZ_CHECK(label == "main");
    }
    const auto dev_base = *mvn::util::parse_url("http://127.0.0.1:3007/");
    if (!applicable_grants(acl(), key, caller, dev_base).empty()) {
        FUZZ_CHECK(origin == "http://127.0.0.1:3007" || (origin == "https://app.murmelvane.com" && shell_command(key)));
        FUZZ_CHECK(label == "main");
    }
    // Where the page is the web origin's, the shell's commands are granted whatever follows it.
    if (origin == "https://app.murmelvane.com" && label == "main" && shell_command(key)) {
        FUZZ_CHECK(!applicable_grants(acl(), key, caller, release_base).empty());
        FUZZ_CHECK(!applicable_grants(acl(), key, caller, dev_base).empty());
    }
    return 0;
}
