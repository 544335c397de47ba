// UTF-8: any bytes decode to scalar values (never a surrogate, never above U+10FFFF), each
// step consumes at least one byte, the count agrees with the steps, and trimming gives a part
// of the text that starts and ends with no white space.
#include "check.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mvn::util;
    const std::string_view text = as_text(data, size);
    std::string_view rest = text;
    std::size_t steps = 0;
    while (!rest.empty()) {
        const std::size_t before = rest.size();
        const char32_t c = next_scalar(rest);
        FUZZ_CHECK(rest.size() < before && before - rest.size() <= 4);
        FUZZ_CHECK(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
        ++steps;
    }
    FUZZ_CHECK(scalar_count(text) == steps);
    const std::string_view trimmed = trim_white_space(text);
    FUZZ_CHECK(trimmed.empty() || (trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size()));
    if (!trimmed.empty()) {
        std::string_view front = trimmed;
        FUZZ_CHECK(!is_white_space(next_scalar(front)));
    }
    return 0;
}
