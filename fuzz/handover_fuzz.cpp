// The hand-over payload of a second start: whatever bytes arrive decode to a directory and
// arguments that encode and decode again to the same, in valid UTF-8, without a NUL or "|"
// inside a piece.
#include "check.hpp"
#include "features/deep_link/handover_payload.hpp"
#include "util/utf8.hpp"

namespace {

bool clean(std::string_view piece) {
    if (piece.find('|') != std::string_view::npos || piece.find('\0') != std::string_view::npos) return false;
    // Valid UTF-8: decoding replaces nothing that was not already U+FFFD.
    std::size_t replacements = 0;
    for (std::string_view rest = piece; !rest.empty();)
        if (mvn::util::next_scalar(rest) == mvn::util::replacement_character) ++replacements;
    std::size_t written = 0;
    for (auto at = piece.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = piece.find("\xEF\xBF\xBD", at + 3))
        ++written;
    return replacements == written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mvn::deep_link;
    const Handover first = decode_handover(as_text(data, size));
    FUZZ_CHECK(clean(first.directory));
    for (const auto& arg : first.args) FUZZ_CHECK(clean(arg));
    const Handover again = decode_handover(encode_handover(first.directory, first.args));
    FUZZ_CHECK(again.directory == first.directory);
    FUZZ_CHECK(again.args == first.args);
    return 0;
}
