// Semantic versions: what parses is written back as the same text and parses to the same
// version; the order is a total order on what parses.
#include "check.hpp"
#include "util/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mvn::util;
    const auto [first, second] = split_input(as_text(data, size));
    const auto a = parse_semver(first);
    if (!a) return 0;
    FUZZ_CHECK(a->to_string() == first);
    const auto again = parse_semver(a->to_string());
    FUZZ_CHECK(again && *again == *a);
    FUZZ_CHECK((*a <=> *a) == std::strong_ordering::equal);
    if (const auto b = parse_semver(second)) {
        const auto ab = *a <=> *b;
        const auto ba = *b <=> *a;
        FUZZ_CHECK((ab == 0) == (ba == 0) && (ab < 0) == (ba > 0));
        FUZZ_CHECK((ab == 0) == (*a == *b));
    }
    return 0;
}
