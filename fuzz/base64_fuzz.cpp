// base64: whatever decodes encodes back to the very same text (the decoder is strict, so there
// is one text per byte string), and every byte string survives encode then decode.
#include "check.hpp"
#include "util/base64.hpp"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    if (auto decoded = mvn::util::base64_decode(text)) FUZZ_CHECK(mvn::util::base64_encode(*decoded) == text);
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto again = mvn::util::base64_decode(mvn::util::base64_encode(bytes));
    FUZZ_CHECK(again && *again == bytes);
    return 0;
}
