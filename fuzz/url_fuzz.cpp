// The shared URL helper: any text is a URL or an error; a URL reads back from its own text as
// the same URL, with the same host and origin (what is checked is what is used).
#include "check.hpp"
#include "util/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mvn::util;
    const auto url = parse_url(as_text(data, size));
    if (!url) return 0;
    const std::string text(url->buffer());
    FUZZ_CHECK(uri_characters_only(text));
    const auto again = parse_url(text);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->buffer() == text);
    FUZZ_CHECK(again->has_authority() == url->has_authority());
    FUZZ_CHECK(url_host(*again) == url_host(*url));
    FUZZ_CHECK(url_origin(*again) == url_origin(*url));
    FUZZ_CHECK(again->encoded_path() == url->encoded_path());
    if (!url->has_authority()) FUZZ_CHECK(!text.substr(text.find(':') + 1).starts_with("//"));
    return 0;
}
